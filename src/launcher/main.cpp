// The launcher: the installed command (bin/starquill, /usr/games/starquill in the Debian package;
// starquill-launcher.exe, what the Start menu starts, on Windows). It lays out the player's own
// folder and starts the game there, after making a deck the player's list when asked to
// (--deck NAME), or, given a FILE (opened from a file manager, or dropped on the icon), the
// questions the list window showed of it when the player pressed Enter. The game itself takes no
// argument. Its exit status is the game's.

#include "launcher/launcher.hpp"
#include "screens/list_window.hpp"

#include <iostream>
#include <sstream>

namespace {

constexpr const char* name = "starquill";

int fail(int status, const std::string& message, const std::string& reported = {})
{
    tellPlayer(name, message, reported);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    const std::string program =
        arguments.empty() ? name : std::filesystem::u8path(arguments[0]).stem().u8string();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    LaunchRequest request = readLaunchArguments(arguments);
    if (!request.error.empty())
        return fail(2, usageMessage(request.error, program));
    // Every way on opens a window, the list window's or the game's: without a display, nothing in
    // the player's folder is laid out or changed for a game that cannot start.
    if (!canOpenDisplay())
        return fail(1, noDisplayMessage());

    // The installed files are found from the launcher's own place, so that a moved prefix still works.
    Failure failure;
    const std::optional<InstalledGame> game = findInstalledGame(programFolder(), STARQUILL_LAUNCHER_TO_DATA,
                                                                STARQUILL_LAUNCHER_TO_PROGRAM, failure);
    if (!game)
        return fail(1, failure);

    // The file is read once and shown before anything changes; Escape or closing ends here.
    if (request.file) {
        ListWindow window;
        window.file = openListFile(std::filesystem::u8path(*request.file));
        if (!window.file.refusal.empty())
            std::cerr << name << ": cannot play " << *request.file << ": " << window.file.refusal
                      << std::endl;
        if (runListWindow(window, game->data, failure) != ListWindowOutcome::Play)
            return !failure.empty() ? fail(1, failure) : window.file.questionCount > 0 ? 0 : 1;
        request.questions = window.file.questions;
    }

    std::ostringstream out;
    std::ostringstream err;
    const Launch launch = prepareLaunch(request, *game, currentPlayerEnvironment(), out, err);
    writeStandardOutput(out.str());
    if (!launch.message.empty())
        return fail(launch.status, launch.message, err.str());

    const std::optional<int> status = runProgramIn(launch.program, launch.playerFolder, failure);
    if (!status)
        return fail(1, "cannot start " + launch.program.u8string() + ": " + failure);
    return *status;
}
