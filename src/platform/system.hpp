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
    // A portable copy's own folder: on Windows, the program's folder when it holds the file
    // portable.txt, as the zip's copy does. Empty for an installed copy.
    std::string portableFolder;
};

// The folder inside a portable copy's own that holds all it writes for the player (scores, list,
// the list's backup, and the copies of the pictures and fonts its game plays with), so that a
// package manager can keep that one folder across updates, whatever is renamed inside it.
inline constexpr const char* portablePlayerFolderName = "Player";

PlayerEnvironment currentPlayerEnvironment();

// The folder of the player's own files (their highscores.db and acronyms.txt) that the installed
// game is started in; nothing when the environment names none. A portable copy's is
// portablePlayerFolderName inside its own folder.
// - POSIX: $XDG_DATA_HOME/starquill when XDG_DATA_HOME is an absolute path, else
//   $HOME/.local/share/starquill, as the XDG base directory rules have it.
// - Windows: Starquill in the roaming application data folder (%APPDATA%), the known folder for
//   a program's files of one player, which follows the player from one computer to the next.
std::optional<std::filesystem::path> playerFolder(const PlayerEnvironment& environment);

// What is missing when playerFolder finds no folder, in the words of the player's own system: on
// POSIX "HOME is not set"; on Windows, that the roaming application data folder, %APPDATA%, cannot
// be found.
std::string missingPlayerFolderReason();

// What a player does to have another folder than `playerFolder` gives, in words: on POSIX, set
// XDG_DATA_HOME; on Windows, whose folder is fixed, install the game elsewhere.
std::string howToChooseAnotherPlayerFolder();

// The folder that holds this program's executable, links followed; empty when it cannot be told.
std::filesystem::path programFolder();

// Reads the whole file at `path` into `bytes`. A folder is refused as "it is a folder".
Failure readWholeFile(const std::filesystem::path& path, std::string& bytes);

enum class Existing { Replace, Keep };

// What became of a write, for the caller to test; its failure says it in words.
enum class Written { Done, ExistsAlready, Failed };
struct WriteResult {
    Written outcome = Written::Done;
    Failure failure; // empty when done; "it exists already" for ExistsAlready
};

// Writes `bytes` to `target` as a whole or not at all: into a new file beside it, flushed to the
// disk, which then takes the target's name in one step, so that a failure at any point leaves the
// target as it was. With Existing::Keep an existing target is left as it is (ExistsAlready).
WriteResult writeFileWhole(const std::filesystem::path& target, std::string_view bytes, Existing existing);

// What the player's folder holds where an installed read-only folder (Textures/, Fonts/) goes, as
// the launcher tells it by identity and content.
enum class InPlayerFolder {
    Nothing,            // no file, folder or link of that name
    TheInstalledFolder, // the installed folder itself (a portable copy's), or a link that reaches it
    OtherLink,          // a link that leads elsewhere, or nowhere
    InstallsCopy,       // a folder of the same files as the installed one, byte for byte
    PlayersOwn,         // any other folder or file: the player's
};

// Gives the player's folder the installed read-only folder `installed` as `place`, which holds
// `found` now:
// - POSIX: a link to it, so that it stays current across upgrades. One is made where nothing is,
//   and in place of a link that leads elsewhere or of an earlier install's copy; the player's own
//   folder stays as it is.
// - Windows, whose links need rights that a player lacks: a copy, its files copied in wherever one
//   is missing or differs (so an upgrade brings its pictures along); other files there stay.
Failure shareInstalledFolder(const std::filesystem::path& installed, const std::filesystem::path& place,
                             InPlayerFolder found);

// How SQLite keeps the rollback journal of the player's database, as the value of PRAGMA
// journal_mode; empty for SQLite's own default. The database file is the same either way.
// - POSIX and Windows: the default, a journal file beside the database, deleted at each commit.
// - The browser: "MEMORY". Its files live in memory and are copied whole to the browser's storage;
//   a journal file could outlive its commit in a copy, and the next start would roll the last
//   score back from it.
std::string databaseJournalMode();

// Called once a score has been written to the player's database and the database closed, so that
// it lasts. On POSIX and Windows nothing: SQLite syncs its own files in its commit. The browser's
// SQLite never syncs (its fsync would copy the whole folder to the browser's storage and wait in
// the middle of the commit): there the player's folder is copied now, whole and between
// transactions, and this waits until the copy is stored.
void keepPlayerDatabase();

// How many frames a second a window that draws only on change is held to: SFML's frame limit,
// which sleeps for the rest of each frame. 60 on POSIX and Windows; none (0) in the browser,
// whose display() already waits for the display's own frame.
unsigned frameRateLimit();

// Marks a step of the program's start, in the browser's performance timeline (as
// "starquill-NAME"), which the page's measurements read; nothing elsewhere.
void markStartStep(const char* name);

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

// Runs `program` with no arguments in `workingFolder`, with this program's standard input, output
// and error, and gives its exit status; nothing when it could not be started, with the reason in
// `failure`.
// - POSIX: the program takes this one's place (exec), so that its status is this process's, and
//   signals sent to this process reach it; the call returns only when it could not be started.
// - Windows: it is started and waited for, and its status returned.
std::optional<int> runProgramIn(const std::filesystem::path& program,
                                const std::filesystem::path& workingFolder, Failure& failure);

// Tells the player at once what went wrong, where a program without a console is seen: on
// standard error as "title: message", and on Windows also in a message box, as a program started
// from the Start menu has nowhere else to say it. `reported`, when given, is what a command run for
// the player said before, in lines of its own, shown first.
void tellPlayer(const std::string& title, const std::string& message, const std::string& reported = {});

// Whether a window can be opened now. On POSIX, whether the X display that DISPLAY names answers:
// SFML aborts the whole program when it cannot open one, so every program that opens a window asks
// this first. Windows always has a display.
bool canOpenDisplay();

// What the player is told when canOpenDisplay is false, in one sentence: that no display can be
// opened, and how to have one.
std::string noDisplayMessage();

// `text` as one argument on this system's command line, for a command the player is shown to type:
// in single quotes for a POSIX shell, in double quotes for Windows' command prompt.
std::string quotedForShell(const std::string& text);
