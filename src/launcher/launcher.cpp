#include "launcher/launcher.hpp"

#include "list/list_commands.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The names in `folder`, sorted; nothing when it cannot be read.
std::optional<std::vector<fs::path>> namesIn(const fs::path& folder)
{
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    if (error)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the folders `a` and `b` hold the same names, each a folder of the same files or a file of
// the same bytes, links followed. What cannot be read counts as a difference.
bool holdsTheSameFiles(const fs::path& a, const fs::path& b)
{
    const std::optional<std::vector<fs::path>> names = namesIn(a);
    if (!names || names != namesIn(b))
        return false;
    for (const fs::path& name : *names) {
        std::error_code error;
        const bool aIsFolder = fs::is_directory(a / name, error);
        if (error || aIsFolder != fs::is_directory(b / name, error) || error)
            return false;
        if (aIsFolder) {
            if (!holdsTheSameFiles(a / name, b / name))
                return false;
            continue;
        }
        std::string aBytes;
        std::string bBytes;
        if (!readWholeFile(a / name, aBytes).empty() || !readWholeFile(b / name, bBytes).empty() ||
            aBytes != bBytes)
            return false;
    }
    return true;
}

// Also true for a link that leads nowhere: a name taken all the same.
bool nameIsTaken(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// An earlier portable copy kept the player's files beside its programs, in `from`: its scores and its
// list's backup move into the player's folder `to`, one file at a time, each copied whole before
// the earlier one goes, so that a move cut short leaves every file whole in one place or both. A
// file of that name in `to` is the player's newer one and stays; the earlier one is then left
// where it is. The scores' journal, which SQLite leaves only where a write was cut short, belongs
// to those scores alone: it goes first, and only where they go. (The earlier list, acronyms.txt,
// is also where the copy's own list lies, and comes in as at any first start: copied.)
Failure moveEarlierPortableFiles(const fs::path& from, const fs::path& to)
{
    const bool scoresMove = !nameIsTaken(to / "highscores.db");
    for (const char* name : {"highscores.db-journal", "highscores.db", "acronyms.txt.bak"}) {
        const fs::path earlier = from / name;
        const bool ofTheScores = std::string_view(name).rfind("highscores.db", 0) == 0;
        if (!nameIsTaken(earlier) || nameIsTaken(to / name) || (ofTheScores && !scoresMove))
            continue;
        std::string bytes;
        if (const Failure failure = readWholeFile(earlier, bytes); !failure.empty())
            return "cannot move " + earlier.u8string() + " into " + to.u8string() + ": " + failure;
        const WriteResult written = writeFileWhole(to / name, bytes, Existing::Keep);
        if (written.outcome == Written::Failed)
            return "cannot move " + earlier.u8string() + " into " + to.u8string() + ": " + written.failure;
        if (written.outcome == Written::ExistsAlready)
            continue;
        std::error_code error;
        if (fs::remove(earlier, error); error)
            return "cannot remove " + earlier.u8string() + ", moved into " + to.u8string() + ": " +
                error.message();
    }
    return {};
}

Launch stop(int status, std::string message)
{
    Launch launch;
    launch.status = status;
    launch.message = std::move(message);
    return launch;
}

} // namespace

LaunchRequest readLaunchArguments(const std::vector<std::string>& arguments)
{
    LaunchRequest request;
    const auto isFile = [](const std::string& argument) { return !argument.empty() && argument[0] != '-'; };
    const bool deck = std::find(arguments.begin(), arguments.end(), "--deck") != arguments.end();
    const auto files = std::count_if(arguments.begin(), arguments.end(), isFile);
    if (arguments.empty())
        return request;
    if (arguments.size() == 2 && arguments[0] == "--deck")
        request.deck = arguments[1];
    else if (arguments.size() == 1 && arguments[0] == "--deck")
        request.error = "--deck needs the name of a deck";
    else if (arguments.size() == 1 && isFile(arguments[0]))
        request.file = arguments[0];
    else if (deck && files >= 1)
        request.error = "a file and --deck at once: the game plays one list, a deck or a file";
    else if (files == static_cast<std::ptrdiff_t>(arguments.size()))
        request.error = "more than one file at once: the game plays one list at a time";
    else if (arguments.size() > 2)
        request.error = "too many arguments";
    else
        request.error = "unknown argument: " + *std::find_if_not(arguments.begin(), arguments.end(), isFile);
    return request;
}

std::string usageMessage(const std::string& error, const std::string& program)
{
    return error + "\nUsage: " + program + " [--deck NAME | FILE]   (starquill-list decks lists the decks)";
}

std::optional<InstalledGame> findInstalledGame(const fs::path& here, const fs::path& toData,
                                               const fs::path& toProgram, Failure& failure)
{
    if (here.empty()) {
        failure = "cannot find where the game is installed";
        return std::nullopt;
    }
    InstalledGame game{(here / toData).lexically_normal(), (here / toProgram).lexically_normal()};
    std::error_code error;
    if (!fs::is_directory(game.data, error)) {
        failure = "the game's files are missing: " + game.data.u8string();
        return std::nullopt;
    }
    if (!fs::is_regular_file(game.program, error)) {
        failure = "the game's program is missing: " + game.program.u8string();
        return std::nullopt;
    }
    // By its real name, which the links to its folders then name.
    if (fs::path real = fs::canonical(game.data, error); !error)
        game.data = real;
    return game;
}

InPlayerFolder findInPlayerFolder(const fs::path& place, const fs::path& installed)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(place, error);
    if (status.type() == fs::file_type::not_found)
        return InPlayerFolder::Nothing;
    if (fs::equivalent(place, installed, error))
        return InPlayerFolder::TheInstalledFolder;
    if (fs::is_symlink(status))
        return InPlayerFolder::OtherLink;
    if (fs::is_directory(status) && holdsTheSameFiles(place, installed))
        return InPlayerFolder::InstallsCopy;
    return InPlayerFolder::PlayersOwn;
}

Launch prepareLaunch(const LaunchRequest& request, const InstalledGame& game,
                     const PlayerEnvironment& environment, std::ostream& out, std::ostream& err)
{
    const std::optional<fs::path> player = playerFolder(environment);
    if (!player)
        return stop(1, missingPlayerFolderReason() + ", so there is no folder to keep the scores in");
    std::error_code error;
    fs::create_directories(*player, error);
    if (error)
        return stop(1, "cannot make the folder " + player->u8string() + ": " + error.message());
    if (fs::equivalent(*player, game.data, error))
        return stop(1,
                    "your folder of the game, " + player->u8string() + ", is the installed game's folder; " +
                        howToChooseAnotherPlayerFolder());
    if (!environment.portableFolder.empty()) {
        if (const Failure failure = moveEarlierPortableFiles(fs::u8path(environment.portableFolder), *player);
            !failure.empty())
            return stop(1, failure);
    }

    for (const char* name : {"Textures", "Fonts"}) {
        const fs::path place = *player / name;
        const fs::path installed = game.data / name;
        if (const Failure failure =
                shareInstalledFolder(installed, place, findInPlayerFolder(place, installed));
            !failure.empty())
            return stop(1, failure);
    }
    const fs::path decks = *player / "decks";
    if (findInPlayerFolder(decks, game.data / "decks") == InPlayerFolder::InstallsCopy) {
        if (fs::remove_all(decks, error); error)
            return stop(
                1, "cannot remove the earlier install's copy " + decks.u8string() + ": " + error.message());
    }

    if (request.deck) {
        if (const int status = useDeck(*request.deck, game.data / "decks", environment, out, err);
            status != 0)
            return stop(status,
                        "the deck " + *request.deck + " was not put in place, so the game does not start");
    } else if (request.questions) {
        const std::string name = fs::u8path(request.file.value_or("")).filename().u8string();
        if (const int status =
                useListBytes(*request.questions, name, game.data / "decks", environment, out, err);
            status != 0)
            return stop(status,
                        "the questions of " + name + " were not put in place, so the game does not start");
    }

    const fs::path list = *player / "acronyms.txt";
    if (!nameIsTaken(list)) {
        std::string bytes;
        if (const Failure failure = readWholeFile(game.data / "acronyms.txt", bytes); !failure.empty())
            return stop(1, "cannot copy acronyms.txt into " + player->u8string() + ": " + failure);
        // Kept, not replaced, should the player's list have come in the meantime.
        if (const WriteResult written = writeFileWhole(list, bytes, Existing::Keep);
            written.outcome == Written::Failed)
            return stop(1, "cannot copy acronyms.txt into " + player->u8string() + ": " + written.failure);
    }
    Launch launch;
    launch.program = game.program;
    launch.playerFolder = *player;
    return launch;
}
