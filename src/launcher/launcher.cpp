#include "launcher/launcher.hpp"

#include <system_error>

namespace fs = std::filesystem;

LaunchRequest readLaunchArguments(const std::vector<std::string>& arguments)
{
    LaunchRequest request;
    if (arguments.empty())
        return request;
    if (arguments.size() == 2 && arguments[0] == "--deck")
        request.deck = arguments[1];
    else if (arguments.size() == 1 && arguments[0] == "--deck")
        request.error = "--deck needs the name of a deck";
    else if (arguments.size() > 2)
        request.error = "too many arguments";
    else
        request.error = "unknown argument: " + arguments[0];
    return request;
}

namespace {

// Copies every file of the folder `from` into `to` where it is missing there or differs.
Failure refreshCopies(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::create_directories(to, error);
    if (error)
        return "cannot make " + to.u8string() + ": " + error.message();
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string installed;
        if (Failure failure = readWholeFile(it->path(), installed); !failure.empty())
            return "cannot read " + it->path().u8string() + ": " + failure;
        const fs::path copy = to / it->path().filename();
        std::string current;
        if (readWholeFile(copy, current).empty() && current == installed)
            continue;
        if (Failure failure = writeFileWhole(copy, installed, Existing::Replace); !failure.empty())
            return "cannot write " + copy.u8string() + ": " + failure;
    }
    if (error)
        return "cannot read " + from.u8string() + ": " + error.message();
    return {};
}

} // namespace

Failure preparePlayerFolder(const fs::path& installed, const fs::path& player)
{
    std::error_code error;
    fs::create_directories(player, error);
    if (error)
        return "cannot make " + player.u8string() + ": " + error.message();
    for (const char* folder : {"Textures", "Fonts"})
        if (Failure failure = refreshCopies(installed / folder, player / folder); !failure.empty())
            return failure;

    const fs::path list = player / "acronyms.txt";
    if (fs::exists(fs::symlink_status(list, error)))
        return {};
    std::string bytes;
    if (Failure failure = readWholeFile(installed / "acronyms.txt", bytes); !failure.empty())
        return "cannot read " + (installed / "acronyms.txt").u8string() + ": " + failure;
    // Kept, not replaced, should the player's list have come in the meantime.
    if (Failure failure = writeFileWhole(list, bytes, Existing::Keep);
        !failure.empty() && failure != "it exists already")
        return "cannot write " + list.u8string() + ": " + failure;
    return {};
}
