// starquill-launcher: what the Start menu's entries start on Windows. It lays out the player's own
// folder and starts the game there, after making a deck the player's list when asked to
// (--deck NAME). The game itself takes no argument. Its exit status is the game's.

#include "launcher/launcher.hpp"
#include "list/list_commands.hpp"

#include <sstream>

namespace {

constexpr const char* title = "Starquill";

int fail(const std::string& message)
{
    tellPlayer(title, message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    arguments.erase(arguments.begin());
    const LaunchRequest request = readLaunchArguments(arguments);
    if (!request.error.empty()) {
        tellPlayer(title, request.error + "\nUsage: starquill-launcher [--deck NAME]");
        return 2;
    }

    const std::filesystem::path installed = programFolder();
    const PlayerEnvironment environment = currentPlayerEnvironment();
    const std::optional<std::filesystem::path> player = playerFolder(environment);
    if (installed.empty())
        return fail("cannot find where the game is installed");
    if (!player)
        return fail(missingPlayerFolderReason() + ", so there is no folder of yours to keep the scores in");
    if (const Failure failure = preparePlayerFolder(installed, *player); !failure.empty())
        return fail(failure);

    if (request.deck) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = useDeck(*request.deck, installed / "decks", environment, out, err);
        if (status != 0) {
            tellPlayer(title,
                       err.str() + "The deck " + *request.deck +
                           " was not put in place, so the game does not start.");
            return status;
        }
    }

    Failure failure;
    const std::optional<int> status = runProgramIn(installed / STARQUILL_GAME_PROGRAM, *player, failure);
    if (!status)
        return fail("cannot start " + (installed / STARQUILL_GAME_PROGRAM).u8string() + ": " + failure);
    return *status;
}
