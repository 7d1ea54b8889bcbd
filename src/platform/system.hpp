#pragma once

// The few things the game's tools do that each operating system spells its own way, as plain
// functions of the project's own: where the program and the player's folder are, reading a file and
// replacing one whole, the command line, and standard output that tells why it failed. One source
// holds them for each system (system_posix.cpp, system_windows.cpp) and CMake builds the one that
// fits; everything else calls these and never tests the system itself.
//
// Paths cross this header as std::filesystem::path, and text as UTF-8 std::string: a path made from
// text goes through std::filesystem::u8path, and a path shown as text through u8string(), which are
// the same on POSIX and keep every name whole on Windows, whose own names are UTF-16.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why a file could not be read or written, in the system's words; empty when it could.
using Failure = std::string;

// Where the system says a player's own files belong, as the program found it when it started;
// tests make their own. Each system reads its own members and leaves the others empty.
struct PlayerEnvironment {
    std::string xdgDataHome; // POSIX: $XDG_DATA_HOME, empty when unset
    std::string home;        // POSIX: $HOME, empty when unset
    std::string appData;     // Windows: the player's roaming application data folder
    // A portable copy's own folder, where its game plays and keeps the player's files: on Windows,
    // the program's folder when it holds the file portable.txt, as the zip's copy does. Empty for
    // an installed copy.
    std::string portableFolder;
};

PlayerEnvironment currentPlayerEnvironment();

// The folder of the player's own files (their highscores.db and acronyms.txt) that the installed
// game is started in; nothing when the environment names none. A portable copy's is its own folder.
// - POSIX: $XDG_DATA_HOME/starquill when XDG_DATA_HOME is an absolute path, else
//   $HOME/.local/share/starquill, as the XDG base directory rules have it.
// - Windows: Starquill in the roaming application data folder (%APPDATA%), the known folder for
//   a program's files of one player, which follows the player from one computer to the next.
std::optional<std::filesystem::path> playerFolder(const PlayerEnvironment& environment);

// What is missing when playerFolder finds no folder, in the words of the player's own system: on
// POSIX "HOME is not set"; on Windows, that the roaming application data folder, %APPDATA%, cannot
// be found.
std::string missingPlayerFolderReason();

// The folder that holds this program's executable, links followed; empty when it cannot be told.
std::filesystem::path programFolder();

// Reads the whole file at `path` into `bytes`. A folder is refused as "it is a folder".
Failure readWholeFile(const std::filesystem::path& path, std::string& bytes);

enum class Existing { Replace, Keep };

// Writes `bytes` to `target` as a whole or not at all: into a new file beside it, flushed to the
// disk, which then takes the target's name in one step, so that a failure at any point leaves the
// target as it was. With Existing::Keep an existing target is left as it is and reported as
// "it exists already".
Failure writeFileWhole(const std::filesystem::path& target, std::string_view bytes, Existing existing);

// The program's arguments as UTF-8, the program's name first. POSIX passes them as they are;
// Windows reads them from its own UTF-16 command line, where argv holds only what the ANSI code
// page can spell.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Makes a console that this program writes to show its UTF-8 text as such (Windows' console
// otherwise reads it in its own code page); nothing to do elsewhere.
void useUtf8Console();

// Writes `bytes` to standard output as they are, unbuffered and untranslated; the reason when not
// all of them got there.
Failure writeStandardOutput(std::string_view bytes);

// Whether standard output is a terminal (a console on Windows) that a person reads as it comes.
bool standardOutputIsTerminal();

// Runs `program` with no arguments in `workingFolder`, waits for it to end and gives its exit
// status; nothing when it could not be started, with the reason in `failure`.
std::optional<int> runProgramIn(const std::filesystem::path& program,
                                const std::filesystem::path& workingFolder, Failure& failure);

// Tells the player at once what went wrong, where a program without a console is seen: on
// standard error, and on Windows also in a message box, as a program started from the Start menu
// has nowhere else to say it.
void tellPlayer(const std::string& title, const std::string& message);
