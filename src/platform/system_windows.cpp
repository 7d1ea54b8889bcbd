// The system functions on Windows. Every name goes to the system as UTF-16 (the "W" calls), so a
// file or folder named in any language is found; text comes back as UTF-8.

#include "platform/system.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// Converts in two calls, the first only asking for the size. `length` counts UTF-16 units without
// a terminator, so none ends up in the result. Zero is answered beforehand, since the system call
// treats it as an error.
std::string utf8FromWide(const wchar_t* text, int length)
{
    if (length <= 0)
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The text must not be null and must end in a zero, which is what sets its length.
std::string utf8FromWide(const wchar_t* text)
{
    return utf8FromWide(text, static_cast<int>(::wcslen(text)));
}

// The same two calls the other way round; the length passed is in bytes, not characters.
std::wstring wideFromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

// The system's own words for an error, as "Access is denied" (without its full stop and line end).
Failure describeError(DWORD error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through this pointer, hence the cast below. LocalFree has to release it.
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string words = length > 0 ? utf8FromWide(message, static_cast<int>(length)) : std::string();
    if (message)
        ::LocalFree(message);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    // An error without words of its own still gives text, such as "error 12345", because an empty
    // Failure would read as success.
    return words.empty() ? "error " + std::to_string(error) : words;
}

// Call it straight after the call that failed: other system calls may replace the thread's last
// error.
Failure lastError()
{
    return describeError(::GetLastError());
}

Failure writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so at most 1 GiB goes out at a time: 2.5 GiB takes at least
        // three rounds.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &wrote, nullptr))
            return lastError();
        // A successful write of nothing leaves no error to look up and would repeat for ever, so
        // one is named here.
        if (wrote == 0)
            return describeError(ERROR_WRITE_FAULT);
        bytes.remove_prefix(wrote);
    }
    return {};
}

} // namespace

PlayerEnvironment currentPlayerEnvironment()
{
    PlayerEnvironment environment;
    wchar_t* roaming = nullptr;
    // The path is released below even when this call fails, as the function demands; CoTaskMemFree
    // accepts null. Without a path, appData stays empty, and playerFolder then finds no folder
    // unless the copy is portable.
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming) == S_OK)
        environment.appData = utf8FromWide(roaming);
    ::CoTaskMemFree(roaming);
    // The zip's copy carries this file, which makes it a portable one.
    const fs::path program = programFolder();
    std::error_code error;
    // An error while looking counts as no such file, so the copy is then not portable.
    if (!program.empty() && fs::is_regular_file(program / "portable.txt", error))
        environment.portableFolder = program.u8string();
    return environment;
}

// The portable folder wins over the roaming one. Both strings hold UTF-8, so they go through
// u8path; a plain fs::path would read them in the system's code page.
std::optional<fs::path> playerFolder(const PlayerEnvironment& environment)
{
    if (!environment.portableFolder.empty())
        return fs::u8path(environment.portableFolder) / portablePlayerFolderName;
    if (environment.appData.empty())
        return std::nullopt;
    return fs::u8path(environment.appData) / "Starquill";
}

std::string missingPlayerFolderReason()
{
    return "the roaming application data folder, %APPDATA%, cannot be found";
}

std::string howToChooseAnotherPlayerFolder()
{
    return "install the game into another folder";
}

fs::path programFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // A buffer that is too small gets a cut-off name and its own size as the result, so only a
        // smaller length means the name is whole. The buffer doubles until then: 260, 520, 1040
        // and so on.
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

Failure readWholeFile(const fs::path& path, std::string& bytes)
{
    // CreateFileW would refuse a folder with a plain "Access is denied", so folders are told apart
    // first. INVALID_FILE_ATTRIBUTES has all bits set, the folder's too, and must be excluded; a
    // missing file is then reported by the opening below.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "it is a folder";
    // Sharing all three kinds of access lets other programs write, rename or delete the file while
    // it is read here.
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    // Cleared once the file is open, so a failure to open leaves the caller's bytes as they were.
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            // Kept before CloseHandle, which may change the last error.
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            return describeError(error);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    return {};
}

// As on POSIX, the bytes go to a temporary file beside the target, are flushed, and then take its
// name in a single move. Any failure after the temporary file is made deletes it again.
WriteResult writeFileWhole(const fs::path& target, std::string_view bytes, Existing existing)
{
    static std::atomic<unsigned> counter{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path temporary = folder / target.filename();
    // For save.db in process 812 the first name is save.db.new-812-0: the process id keeps
    // programs apart, the counter the calls within one.
    temporary += L".new-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    // CREATE_NEW fails if the name is taken, and a share mode of 0 keeps other programs out while
    // the file is written.
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {Written::Failed, lastError()};
    Failure failure = writeAll(file, bytes);
    // Flushed before the move, so that the target's name does not come to stand for contents still
    // in memory.
    if (failure.empty() && !::FlushFileBuffers(file))
        failure = lastError();
    // Must be closed before the move, since the open handle shares nothing and would block the
    // renaming. The first failure is kept.
    if (!::CloseHandle(file) && failure.empty())
        failure = lastError();

    // Moving a file onto another's name within a folder replaces it in one step; without
    // MOVEFILE_REPLACE_EXISTING the move fails when the name is taken, however late it was.
    bool exists = false;
    if (failure.empty()) {
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on the disk, the part
        // syncFolder plays on POSIX.
        const DWORD flags =
            MOVEFILE_WRITE_THROUGH | (existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!::MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
            const DWORD error = ::GetLastError();
            // The system has two codes for a taken name; both become ExistsAlready, so a caller
            // can tell this from a real failure.
            exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
            failure = exists ? Failure("it exists already") : describeError(error);
        }
    }
    if (failure.empty())
        return {};
    ::DeleteFileW(temporary.c_str());
    return {exists ? Written::ExistsAlready : Written::Failed, failure};
}

// Copies files where POSIX makes a link. A folder that is already the installed one needs nothing;
// the other values of `found` are all treated alike.
Failure shareInstalledFolder(const fs::path& installed, const fs::path& place, InPlayerFolder found)
{
    if (found == InPlayerFolder::TheInstalledFolder)
        return {};
    std::error_code error;
    fs::create_directories(place, error);
    if (error)
        return "cannot make " + place.u8string() + ": " + error.message();
    // Goes through the top level only: subfolders are skipped, and files in `place` that the
    // install lacks stay there.
    for (fs::directory_iterator it(installed, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string bytes;
        if (const Failure failure = readWholeFile(it->path(), bytes); !failure.empty())
            return "cannot read " + it->path().u8string() + ": " + failure;
        const fs::path copy = place / it->path().filename();
        std::string current;
        // A copy with the same bytes is not written again, so a repeated run over an unchanged
        // install only reads. A missing or unreadable copy counts as different.
        if (readWholeFile(copy, current).empty() && current == bytes)
            continue;
        if (const WriteResult written = writeFileWhole(copy, bytes, Existing::Replace);
            written.outcome != Written::Done)
            return "cannot write " + copy.u8string() + ": " + written.failure;
    }
    if (error)
        return "cannot read " + installed.u8string() + ": " + error.message();
    return {};
}

// argv comes in the system's code page and may have lost characters, so the command line is
// fetched as UTF-16 and split anew. argv serves only if that splitting fails.
std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void useUtf8Console()
{
    ::SetConsoleOutputCP(CP_UTF8);
}

Failure writeStandardOutput(std::string_view bytes)
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // A program without a console may have a null handle here, which is not the same value as
    // INVALID_HANDLE_VALUE, so both are tested.
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return describeError(ERROR_INVALID_HANDLE);
    return writeAll(output, bytes);
}

bool standardOutputIsTerminal()
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so output sent to a file or a pipe gives false.
    // The mode itself is not used.
    return output != nullptr && output != INVALID_HANDLE_VALUE && ::GetConsoleMode(output, &mode);
}

// Starts a second process and waits for it to end, so unlike on POSIX this one lives on and
// returns the other's exit code.
std::optional<int> runProgramIn(const fs::path& program, const fs::path& workingFolder, Failure& failure)
{
    // The name alone, quoted, as the program's own first argument.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer, not a
    // constant. Naming the program separately means the command line is not searched for it.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          workingFolder.c_str(), &startup, &process)) {
        failure = lastError();
        return std::nullopt;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const bool known = ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    if (!known) {
        failure = lastError();
        return std::nullopt;
    }
    // The program's -1 is the exit code 0xFFFFFFFF: passed on as the same 32 bits.
    return static_cast<int>(status);
}

// Standard error gets the message for whoever started the program from a console, then a box shows
// it to everyone else. The call returns only when the box is closed.
void tellPlayer(const std::string& title, const std::string& message, const std::string& reported)
{
    std::fprintf(stderr, "%s%s: %s\n", reported.c_str(), title.c_str(), message.c_str());
    ::MessageBoxW(nullptr, wideFromUtf8(reported + message).c_str(), wideFromUtf8(title).c_str(),
                  MB_OK | MB_ICONERROR);
}

bool canOpenDisplay()
{
    return true;
}

std::string noDisplayMessage()
{
    return "no display can be opened";
}

std::string quotedForShell(const std::string& text)
{
    // Windows' names cannot hold a double quote, so nothing inside needs escaping.
    return "\"" + text + "\"";
}
