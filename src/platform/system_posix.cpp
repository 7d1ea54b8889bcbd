// The system functions on POSIX systems (Linux first: the program's own folder is read from
// /proc/self/exe).

#include "platform/system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Takes the error number as an argument because a later call may change errno. An empty Failure
// means success to every caller here, so a failing path has to hand back words.
Failure describeErrno(int error)
{
    return std::generic_category().message(error);
}

// An unset variable and one set to nothing both come back as "", so callers have only emptiness to
// test.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A write may take fewer bytes than it was offered, to a pipe for instance, so the view is
// shortened by what was taken until nothing is left: of 10 bytes with 4 taken, the next call
// offers 6. Empty input succeeds without any call to write.
Failure writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            // A signal came before anything was written, so the same bytes are offered again.
            if (errno == EINTR)
                continue;
            return describeErrno(errno);
        }
        // A write of nothing sets no errno and would repeat for ever, so it is reported as an
        // input/output error.
        if (wrote == 0)
            return describeErrno(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

// Makes the finished renames of a folder last through a power cut.
void syncFolder(const fs::path& folder)
{
    // The names in a folder are the folder's own data, which syncing the file does not cover. A
    // failure here goes unreported, as the file is already in place under its name.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

PlayerEnvironment currentPlayerEnvironment()
{
    // The values are given by position, so they must keep the order in which PlayerEnvironment
    // declares its fields.
    return {environmentValue("XDG_DATA_HOME"), environmentValue("HOME"), {}, {}};
}

// Works from the environment it is given and creates nothing. With XDG_DATA_HOME "data" and HOME
// "/home/me", the relative value is passed over and the result is /home/me/.local/share/starquill.
std::optional<fs::path> playerFolder(const PlayerEnvironment& environment)
{
    if (!environment.portableFolder.empty())
        return fs::u8path(environment.portableFolder) / portablePlayerFolderName;
    // XDG's rule, as the launcher has it: an empty or relative XDG_DATA_HOME means the default.
    fs::path dataHome = environment.xdgDataHome;
    // An empty path is not absolute either, so this one test covers unset, empty and relative
    // values.
    if (!dataHome.is_absolute()) {
        if (environment.home.empty())
            return std::nullopt;
        dataHome = fs::path(environment.home) / ".local" / "share";
    }
    return dataHome / "starquill";
}

std::string missingPlayerFolderReason()
{
    return "HOME is not set";
}

std::string howToChooseAnotherPlayerFolder()
{
    return "set XDG_DATA_HOME to another folder";
}

fs::path programFolder()
{
    std::error_code error;
    // The overload with an error code keeps a system without /proc from throwing; callers then get
    // an empty path.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

Failure readWholeFile(const fs::path& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return describeErrno(errno);
    struct stat info { };
    // Asks about the open descriptor, not the path, so the answer concerns the very file that is
    // read, even if the name is given to another meanwhile.
    if (::fstat(fd, &info) != 0) {
        // Kept before close, which may set errno itself.
        const int error = errno;
        ::close(fd);
        return describeErrno(error);
    }
    // A folder opens for reading on Linux, and only the first read fails.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return "it is a folder";
    }
    // Cleared only now, so a file that cannot be opened leaves the caller's bytes as they were; a
    // failed read further down leaves the part read so far.
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return describeErrno(error);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return {};
}

// The bytes go to a temporary file, are flushed, and only then get the target's name, so a reader
// never meets a half-written target. The temporary file sits in the target's folder because
// neither rename nor link works across file systems.
WriteResult writeFileWhole(const fs::path& target, std::string_view bytes, Existing existing)
{
    static std::atomic<unsigned> counter{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // For save.db in process 812 the first name is .save.db.new-812-0. The process id keeps two
    // programs apart, the counter two calls within one; O_EXCL below refuses a name that is taken
    // all the same.
    const fs::path temporary = folder /
        ("." + target.filename().string() + ".new-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++));
    // Made as any new file of the player's is, by their umask.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return {Written::Failed, describeErrno(errno)};
    Failure failure = writeAll(fd, bytes);
    // Has to come before the rename: otherwise a power cut could leave the target's name on a file
    // whose contents never reached the disk.
    if (failure.empty() && ::fsync(fd) != 0)
        failure = describeErrno(errno);
    // Closed whatever happened before, but the first failure is the one reported.
    if (::close(fd) != 0 && failure.empty())
        failure = describeErrno(errno);

    bool renamed = false;
    bool exists = false;
    if (failure.empty() && existing == Existing::Replace) {
        renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
        if (!renamed)
            failure = describeErrno(errno);
    } else if (failure.empty()) {
        // A link fails when the target exists, however late another program made it.
        if (::link(temporary.c_str(), target.c_str()) != 0) {
            const int error = errno;
            std::error_code ignored;
            // A taken name may be refused with another error than EEXIST, so the target is looked
            // up as well. symlink_status does not follow links, so a dangling link counts as
            // existing too.
            if (error == EEXIST || fs::exists(fs::symlink_status(target, ignored))) {
                exists = true;
                failure = "it exists already";
            } else {
                // Some file systems (FAT, for one) have no links: renaming is the next best thing.
                renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
                if (!renamed)
                    failure = describeErrno(errno);
            }
        }
    }
    // After a link the file has both names and the temporary one must go; after a rename it is
    // gone already.
    if (!renamed)
        ::unlink(temporary.c_str());
    if (!failure.empty())
        return {exists ? Written::ExistsAlready : Written::Failed, failure};
    syncFolder(folder);
    return {};
}

// What is deleted at `place` depends on `found` alone, so it must describe the folder as it is
// now. The player's own folder is left untouched.
Failure shareInstalledFolder(const fs::path& installed, const fs::path& place, InPlayerFolder found)
{
    std::error_code error;
    switch (found) {
    case InPlayerFolder::TheInstalledFolder:
    case InPlayerFolder::PlayersOwn: return {};
    case InPlayerFolder::OtherLink:
        // Removes the link itself, never what it points to.
        if (fs::remove(place, error); error)
            return "cannot replace the link " + place.u8string() + ": " + error.message();
        break;
    case InPlayerFolder::InstallsCopy:
        if (fs::remove_all(place, error); error)
            return "cannot replace the earlier install's copy " + place.u8string() + ": " + error.message();
        break;
    case InPlayerFolder::Nothing: break;
    }
    fs::create_directory_symlink(installed, place, error);
    if (error)
        return "cannot link " + place.u8string() + " to " + installed.u8string() + ": " + error.message();
    return {};
}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console() { }

Failure writeStandardOutput(std::string_view bytes)
{
    return writeAll(STDOUT_FILENO, bytes);
}

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

// On success execv replaces this process and does not return, so the result holds no value here
// and every return is a failure. The folder is entered first, so a relative `program` is looked up
// from `workingFolder`.
std::optional<int> runProgramIn(const fs::path& program, const fs::path& workingFolder, Failure& failure)
{
    if (::chdir(workingFolder.c_str()) != 0) {
        failure = "cannot enter " + workingFolder.u8string() + ": " + describeErrno(errno);
        return std::nullopt;
    }
    // execv needs the list to end in a null pointer. Its parameter lacks a const for historical
    // reasons, hence the cast.
    const char* const arguments[] = {program.c_str(), nullptr};
    ::execv(program.c_str(), const_cast<char* const*>(arguments));
    failure = describeErrno(errno);
    return std::nullopt;
}

void tellPlayer(const std::string& title, const std::string& message, const std::string& reported)
{
    // `reported` is joined to the title without a separator, so it must bring its own.
    std::fprintf(stderr, "%s%s: %s\n", reported.c_str(), title.c_str(), message.c_str());
}

// A single-quoted string cannot hold a single quote, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '', still one
// argument.
std::string quotedForShell(const std::string& text)
{
    std::string quoted = "'";
    for (const char byte : text)
        quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    return quoted + "'";
}
