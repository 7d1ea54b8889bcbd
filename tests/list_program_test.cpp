#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// starquill-list itself, started as a player starts it, for what only the program does: its
// command line, and the check that its output reached standard output.

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status = -1; // the exit status, or -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

std::string read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test in a folder of its own, which is the player's home too.
class ListProgram : public ::testing::Test {
protected:
    void write(const fs::path& path, const std::string& bytes) const
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Runs the program with `args`, its standard output sent to `outPath` (read back afterwards
    // when it is a file of the test's folder) and its standard error kept.
    ProgramRun run(const std::vector<std::string>& args, const std::string& outPath = "stdout.txt") const
    {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0)
                environment.push_back(entry);
        }
        environment.push_back("HOME=" + directory.path().string());

        std::vector<std::string> words = {STARQUILL_LIST_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        const auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> result;
            for (std::string& s : strings)
                result.push_back(s.data());
            result.push_back(nullptr);
            return result;
        };
        std::vector<char*> argv = pointers(words);
        std::vector<char*> envp = pointers(environment);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        ProgramRun result;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        int waitStatus = 0;
        ::waitpid(child, &waitStatus, 0);
        if (WIFEXITED(waitStatus))
            result.status = WEXITSTATUS(waitStatus);
        if (fs::is_regular_file(outPath))
            result.out = read(outPath);
        result.err = read("stderr.txt");
        return result;
    }

    TempWorkingDirectory directory;
};

} // namespace

TEST_F(ListProgram, EachCommandsStatusWhenItsOutputArrivesAndAWriteErrorWhenItCannot)
{
    write("clean.txt", "DNS,Domain Name System\n");
    write("findings.txt", "DNS,Domain Name System\nno comma\n");
    write("marked.txt",
          "\xEF\xBB\xBF"
          "DNS,Domain Name System\n");
    write("swapped.tsv", "Definition\tTerm\nNetwork Time Protocol\tNTP\n");
    std::string longExport;
    for (int i = 0; i < 3000; ++i)
        longExport += "A" + std::to_string(i) + ",Name number " + std::to_string(i) + "\n";
    write("long.csv", longExport);

    const struct {
        std::vector<std::string> args;
        int status; // with standard output a file
        std::string outSays;
    } cases[] = {
        {{"check", "clean.txt"}, 0, "1 question, 0 lines passed over"},
        {{"check", "findings.txt"}, 1, "findings.txt:2: no comma"},
        // The mark is only a note: the list is as good as one without it.
        {{"check", "marked.txt"}, 0, "marked.txt:1: starts with a byte-order mark"},
        {{"import", "--swap", "swapped.tsv"}, 0, "NTP,Network Time Protocol\n"},
        {{"import", "long.csv"}, 0, "A2999,Name number 2999\n"},
        {{"import", "long.csv", "-o", "list.txt", "--force"}, 0, "Wrote 3000 questions to list.txt"},
        {{"use", "clean.txt"}, 0, "The installed game now asks from clean.txt"},
        {{"--version"}, 0, "starquill-list "},
        {{"--help"}, 0, "Checks, imports and installs question lists"},
    };
    for (const auto& c : cases) {
        std::string command;
        for (const std::string& arg : c.args)
            command += " " + arg;
        SCOPED_TRACE(command);

        const ProgramRun toFile = run(c.args);
        EXPECT_EQ(toFile.status, c.status) << toFile.err;
        EXPECT_NE(toFile.out.find(c.outSays), std::string::npos) << toFile.out;
        EXPECT_EQ(toFile.err.find("write error"), std::string::npos) << toFile.err;

        const ProgramRun toFullDisk = run(c.args, "/dev/full");
        EXPECT_EQ(toFullDisk.status, 2);
        const std::string writeError = "starquill-list: write error: No space left on device\n";
        ASSERT_GE(toFullDisk.err.size(), writeError.size()) << toFullDisk.err;
        EXPECT_EQ(toFullDisk.err.substr(toFullDisk.err.size() - writeError.size()), writeError);
    }
}
