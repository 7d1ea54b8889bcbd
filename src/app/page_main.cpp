// Starquill in a web page: the launcher's steps and the game in one program, as a page starts no
// other. The page (web/index.html, with its script web/page.js) runs it with what the installed
// command would be given: nothing, --deck NAME, or a FILE it has put into the program's files (one
// chosen, dropped, or fetched from a teacher's link). The game's files are the page's preloaded
// data in /game; the player's folder is where the system's rules put it
// ($HOME/.local/share/starquill), which the page keeps in the browser's storage. The page is told
// when the program ends, so that it can offer another run.

#include "app/game_cycle.hpp"
#include "launcher/launcher.hpp"
#include "platform/system.hpp"
#include "screens/list_window.hpp"

#include <emscripten.h>

#include <iostream>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* name = "starquill";

// The page offers another run once this one has ended.
EM_JS(void, tellPageProgramEnded, (int status), {
    if (Module.onProgramEnded)
        Module.onProgramEnded(status);
});

int fail(int status, const std::string& message, const std::string& reported = {})
{
    tellPlayer(name, message, reported);
    return status;
}

int launchAndPlay(std::vector<std::string> arguments)
{
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    LaunchRequest request = readLaunchArguments(arguments);
    if (!request.error.empty())
        return fail(2, usageMessage(request.error, name));
    const InstalledGame game{"/game", "/game/starquill"};

    Failure failure;
    if (request.file) {
        ListWindow window;
        window.file = openListFile(std::filesystem::u8path(*request.file));
        if (!window.file.refusal.empty())
            std::cerr << name << ": cannot play "
                      << std::filesystem::u8path(*request.file).filename().u8string() << ": "
                      << window.file.refusal << std::endl;
        const ListWindowOutcome outcome = runListWindow(window, game.data, failure);
        // The file is the page's copy (chosen, dropped or fetched), made for this run alone: the
        // window has read it whole, and nothing reads it again.
        std::error_code removed;
        std::filesystem::remove(std::filesystem::u8path(*request.file), removed);
        if (outcome != ListWindowOutcome::Play)
            return !failure.empty() ? fail(1, failure) : window.file.questionCount > 0 ? 0 : 1;
        request.questions = window.file.questions;
    }

    std::ostringstream out;
    std::ostringstream err;
    markStartStep("launch-asked");
    const Launch launch = prepareLaunch(request, game, currentPlayerEnvironment(), out, err);
    markStartStep("launch-prepared");
    writeStandardOutput(out.str());
    if (!launch.message.empty())
        return fail(launch.status, launch.message, err.str());

    std::error_code error;
    std::filesystem::current_path(launch.playerFolder, error);
    if (error)
        return fail(1, "cannot enter " + launch.playerFolder.u8string() + ": " + error.message());
    return playGames();
}

} // namespace

int main(int argc, char** argv)
{
    const int status = launchAndPlay(utf8Arguments(argc, argv));
    tellPageProgramEnded(status);
    return status;
}
