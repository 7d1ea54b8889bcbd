#pragma once

#include "platform/system.hpp"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The launcher's rules. The game reads its questions, pictures and fonts from its working folder
// and keeps its scores there, while an installed copy lives in read-only folders and a desktop menu
// starts it from anywhere. So the installed command is the launcher, which lays out the player's
// own folder and starts the game there: the same steps in the same order on every system, with
// what differs between systems (links or copies, how the game is started) in src/platform.

// What the launcher was asked to do: play, or first make a deck or a file's questions the player's
// list.
struct LaunchRequest {
    std::optional<std::string> deck;
    std::optional<std::string> file; // FILE: a list or an export, shown in the list window first
    // The questions to make the player's list, as `use` makes one: those the list window showed when
    // Enter was pressed, read from `file` once.
    std::optional<std::string> questions;
    std::string error; // why the arguments were refused; empty when they were not
};

// Reads the arguments after the program's name: none, --deck NAME, or FILE (any argument that does
// not start with "-"). Two files, or a file and --deck, are refused: one list is played at a time.
LaunchRequest readLaunchArguments(const std::vector<std::string>& arguments);

// What the player is told of refused arguments, `program` being the launcher's own name.
std::string usageMessage(const std::string& error, const std::string& program);

// The installed game, as the launcher finds it from its own folder.
struct InstalledGame {
    std::filesystem::path data;    // acronyms.txt, Textures/, Fonts/ and decks/
    std::filesystem::path program; // the game itself
};

// Finds the installed game from the launcher's folder `here` by the relative paths `toData` and
// `toProgram` (absolute ones are taken as they are); nothing when either is missing, with the reason
// in `failure`.
std::optional<InstalledGame> findInstalledGame(const std::filesystem::path& here,
                                               const std::filesystem::path& toData,
                                               const std::filesystem::path& toProgram, Failure& failure);

// What `place` in the player's folder is, beside the installed folder `installed`, told by identity
// (a link, or another spelling, that reaches the installed folder is it) and by content: a real
// folder that holds the same names as the installed one, each file of the same bytes (links in the
// installed folder followed), is an earlier install's copy; one that differs in any file is the
// player's.
InPlayerFolder findInPlayerFolder(const std::filesystem::path& place, const std::filesystem::path& installed);

// How far a start got: the game to run in the player's folder, or why it stops.
struct Launch {
    std::filesystem::path program;
    std::filesystem::path playerFolder;
    int status = 0;      // the launcher's exit status when it stops
    std::string message; // why it stops, for the player; empty when the game is to run
};

// The launcher's steps before the game, in their one order on every system:
// 1. the player's folder found (playerFolder) and made;
// 2. refused when it is the installed folder, by identity, as an install or upgrade would write
//    over the list and scores kept there; in a portable copy, the scores and the list's backup that
//    an earlier copy kept beside its programs moved into it, never over the player's newer ones;
// 3. the installed Textures/ and Fonts/ shared with it (shareInstalledFolder), and decks/ removed
//    where it is an earlier install's copy (the decks are read from the install only);
// 4. the deck asked for made the player's list, by `use --deck`, or the questions of a file, by
//    `use`'s rule (useListBytes), each writing to `out` and `err`; the start stops with its status
//    when that fails;
// 5. acronyms.txt copied in from the install when the player has none, never over theirs.
// The list and scores the player has are never written over.
Launch prepareLaunch(const LaunchRequest& request, const InstalledGame& game,
                     const PlayerEnvironment& environment, std::ostream& out, std::ostream& err);
