/*
 * Runs checkList, importList and useList on real files in a temporary folder and judges them by
 * exit status, by the text in two string streams and by what is left on disk. Across these tests 0
 * means done, 1 that the input was read but has something to report or no question, and 2 that a
 * file could not be read or written or would have been overwritten. The streams keep their text
 * from call to call, so a test clears one before it looks at the next call's output.
 */
#include "list/list_commands.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test works in its own temporary folder, with a home of its own in it.
class ListCommands : public ::testing::Test {
protected:
    // Replaces a file that exists and makes any folders missing above it. The path is made
    // absolute first because a bare name such as "clean.txt" has an empty parent path. The stream
    // is a temporary, closed at the end of its statement, so the next read sees all the bytes.
    void write(const fs::path& path, const std::string& bytes) const
    {
        fs::create_directories(fs::absolute(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A file that cannot be opened reads as an empty string, so comparing with "" would not tell a
    // missing file from an empty one.
    static std::string read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Every name in `folder`, so that a test sees any file left behind.
    static std::set<std::string> names(const fs::path& folder)
    {
        // A set, as a directory is listed in no fixed order. Folders are named too, not only
        // files.
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    }

    // These three add to `out` and `err` and return the exit status. Only check and use depend on
    // the environment; import works on just the paths in its request.
    int check(const std::string& file) { return checkList(file, environment, out, err); }
    int use(const std::string& file) { return useList(file, installedDecksFolder(), environment, out, err); }
    int import(const ImportRequest& request) { return importList(request, out, err); }

    // The system's words for a file that is not there.
    static std::string notFound()
    {
        // The wording differs between systems, so it is taken from readWholeFile, which returns
        // its reason as text. No test may create a file of this name.
        std::string bytes;
        return readWholeFile("no such file", bytes);
    }

    // Declared before the members that build on its path, since members are initialised in the
    // order of declaration. The tests' relative names, and names("."), count on it being the
    // working directory.
    TempWorkingDirectory directory;
    // A home of the test's own, on POSIX ($HOME) and on Windows (%APPDATA%) alike.
    PlayerEnvironment environment{"", (directory.path() / "home").string(),
                                  (directory.path() / "home" / "AppData" / "Roaming").string(), ""};
    // The leading :: is needed because the member hides the function of the same name. The value
    // is worked out once: a test that changes `environment` later does not move it.
    fs::path playerFolder = ::playerFolder(environment).value();
    fs::path playerList = playerFolder / "acronyms.txt";
    std::ostringstream out;
    std::ostringstream err;
};

const std::string twoQuestions = "DNS,Domain Name System\nIP,Internet Protocol\n";

// 4 KiB of bytes of every value, in no order a list or an export would have.
std::string scrambledBytes()
{
    std::string bytes;
    // Takes the top byte of a 32-bit product that wraps around, so every run gets the same bytes:
    // i = 0 gives 0x00, i = 1 gives 0x9E, i = 2 gives 0x3C.
    for (unsigned i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 2654435761u) >> 24);
    return bytes;
}

} // namespace

TEST_F(ListCommands, CheckTellsFindingsAndFilesItCannotReadByItsExitStatus)
{
    const std::string randomBytes = scrambledBytes();
    write("clean.txt", twoQuestions);
    write("findings.txt", "DNS,Domain Name System\nno comma here\n");
    write("empty.txt", "");
    write("random.bin", randomBytes);
    write("one-long-line.txt", std::string(1 << 20, 'x'));
    fs::create_directory("folder");

    // outSays may stand anywhere in the output, and an empty one accepts anything. errSays must be
    // the whole error text, so an empty one demands silence there.
    const struct {
        const char* file;
        int status;
        std::string outSays;
        std::string errSays;
    } cases[] = {
        {"clean.txt", 0, "2 questions, 0 lines passed over, 0 entries that cannot be answered\n", ""},
        {"findings.txt", 1, "findings.txt:2: no comma", ""},
        {"empty.txt", 1, "empty.txt: no question", ""},
        {"random.bin", 1, "random.bin:", ""},
        {"one-long-line.txt", 1, "one-long-line.txt:1: no comma", ""},
        {"folder", 2, "", "starquill-list: cannot read folder: it is a folder\n"},
        {"missing.txt", 2, "", "starquill-list: cannot read missing.txt: " + notFound() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Without clearing, text from an earlier row could satisfy this row's search.
        out.str({});
        err.str({});
        EXPECT_EQ(check(c.file), c.status);
        EXPECT_NE(out.str().find(c.outSays), std::string::npos) << out.str();
        if (c.errSays.empty())
            EXPECT_EQ(err.str(), "");
        else
            EXPECT_EQ(err.str(), c.errSays);
    }
}

TEST_F(ListCommands, CheckWithoutAFileReadsTheInstalledGamesListElseTheOneHere)
{
    write("acronyms.txt", "only here\n");
    EXPECT_EQ(check(""), 1);
    // rfind from position 0 can match only at the very start, so this tests what the output begins
    // with.
    EXPECT_EQ(out.str().rfind("Checking acronyms.txt in this folder: the installed game has no list at " +
                                  playerList.string() + "\n",
                              0),
              0u)
        << out.str();
    EXPECT_NE(out.str().find("acronyms.txt:1: no comma"), std::string::npos) << out.str();

    out.str({});
    // From here both lists exist. The local one would give status 1, so status 0 shows that the
    // player's list wins.
    write(playerList, twoQuestions);
    EXPECT_EQ(check(""), 0);
    EXPECT_EQ(out.str(),
              "Checking " + playerList.string() + ", the list the installed game reads\n" +
                  "2 questions, 0 lines passed over, 0 entries that cannot be answered\n");
}

TEST_F(ListCommands, ImportWritesAWholeListAndNeverOverAnExistingOneWithoutForce)
{
    write("cards.tsv", "Term\tDefinition\nNTP\tNetwork Time Protocol\n");
    // The header counts among the rows read: two rows give one question, one skipped header and
    // none left out. The summary goes to `err`, so that `out` can carry the list itself when no
    // output file is named.
    EXPECT_EQ(import({"cards.tsv", "list.txt"}), 0);
    EXPECT_EQ(read("list.txt"), "NTP,Network Time Protocol\n");
    EXPECT_EQ(out.str(), "Wrote 1 question to list.txt\n");
    EXPECT_EQ(err.str(),
              "1 question from 2 rows read as tab-separated, the header row skipped, 0 rows left out\n");

    // Other contents than before, so that an overwrite would show in list.txt.
    write("cards.tsv", "Term\tDefinition\nDNS\tDomain Name System\n");
    err.str({});
    EXPECT_EQ(import({"cards.tsv", "list.txt"}), 2);
    EXPECT_EQ(err.str(), "starquill-list: list.txt exists already; --force replaces it\n");
    EXPECT_EQ(read("list.txt"), "NTP,Network Time Protocol\n");

    ImportRequest forced{"cards.tsv", "list.txt"};
    forced.force = true;
    EXPECT_EQ(import(forced), 0);
    EXPECT_EQ(read("list.txt"), "DNS,Domain Name System\n");
    // Replacing a list must leave no helper file beside it.
    EXPECT_EQ(names("."), (std::set<std::string>{"cards.tsv", "list.txt"}));
}

TEST_F(ListCommands, ImportReportsRowsLeftOutAndWritesNothingWithoutAQuestion)
{
    write("sheet.csv", "CPU,Central Processing Unit\n\"A,B\",x\n");
    // An empty output name sends the list to `out`, with nothing else mixed in. Status 1 reports
    // the row left out, though the other row was written. A comma inside an acronym cannot be
    // kept, as the game splits a line at its first comma.
    EXPECT_EQ(import({"sheet.csv", ""}), 1);
    EXPECT_EQ(out.str(), "CPU,Central Processing Unit\n");
    EXPECT_NE(err.str().find("sheet.csv: row 2: the acronym \"A,B\" holds a comma"), std::string::npos)
        << err.str();

    // A header alone is skipped and leaves no question. The output file must then not even be
    // created.
    write("headers-only.csv", "term,definition\n");
    err.str({});
    EXPECT_EQ(import({"headers-only.csv", "list.txt"}), 1);
    EXPECT_NE(err.str().find("nothing is written"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists("list.txt"));

    err.str({});
    EXPECT_EQ(import({"missing.csv", "list.txt"}), 2);
    EXPECT_EQ(err.str(), "starquill-list: cannot read missing.csv: " + notFound() + "\n");
    EXPECT_FALSE(fs::exists("list.txt"));
}

TEST_F(ListCommands, ImportOfFilesThatAreNoExportWritesNothingAndSaysSo)
{
    const std::string randomBytes = scrambledBytes();
    write("random.bin", randomBytes);
    write("empty.csv", "");
    write("one-long-line.csv", std::string(1 << 20, 'x'));
    write("open-quote.csv", "CPU,\"Central Processing Unit\n");
    fs::create_directory("folder");

    // `writes` tells whether list.txt must exist afterwards. It is separate from the status
    // because a run that ends with 1 may still have written the questions it found.
    const struct {
        const char* file;
        int status;
        std::string errSays;
        bool writes;
    } cases[] = {
        // Random bytes hold a few lines with a comma, and those make questions.
        {"random.bin", 1, "rows left out", true},
        {"empty.csv", 1, "nothing is written", false},
        {"one-long-line.csv", 1, "row 1: only one field", false},
        // A quote that is never closed holds the rest of the file.
        {"open-quote.csv", 0, "1 question from 1 row", true},
        {"folder", 2, "cannot read folder: it is a folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        err.str({});
        EXPECT_EQ(import({c.file, "list.txt"}), c.status);
        EXPECT_NE(err.str().find(c.errSays), std::string::npos) << err.str();
        EXPECT_EQ(fs::exists("list.txt"), c.writes);
        // Otherwise the next row would be refused because list.txt exists already, and its
        // `writes` check would see this row's file. Removing a file that is not there is no error.
        fs::remove("list.txt");
    }
    EXPECT_EQ(names(".").count("list.txt"), 0u);
}

TEST_F(ListCommands, UseKeepsTheListBeforeAsBackupAndLosesNothing)
{
    // The first use makes the player's folder and has nothing to back up.
    write("first.txt", twoQuestions);
    EXPECT_EQ(use("first.txt"), 0);
    EXPECT_EQ(read(playerList), twoQuestions);
    EXPECT_EQ(names(playerFolder), (std::set<std::string>{"acronyms.txt"}));
    EXPECT_NE(out.str().find("copied to " + playerList.string() + "\n"), std::string::npos) << out.str();

    // The player edits their list, then uses another one: the edited one is the backup.
    const std::string edited = twoQuestions + "MTU,Maximum Transmission Unit\n";
    write(playerList, edited);
    write("second.txt", "NTP,Network Time Protocol\nno comma\n");
    out.str({});
    EXPECT_EQ(use("second.txt"), 0);
    EXPECT_EQ(read(playerList), read("second.txt"));
    EXPECT_EQ(read(playerList.string() + ".bak"), edited);
    EXPECT_NE(out.str().find("second.txt:2: no comma"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("kept as " + playerList.string() + ".bak"), std::string::npos) << out.str();

    // Using the list in place again must not make it its own backup.
    out.str({});
    // A backup made here would hold second.txt and wipe out the edited list, the only copy of the
    // player's own work.
    EXPECT_EQ(use("second.txt"), 0);
    EXPECT_EQ(read(playerList.string() + ".bak"), edited);
    EXPECT_NE(out.str().find("nothing changed"), std::string::npos) << out.str();
    EXPECT_EQ(names(playerFolder), (std::set<std::string>{"acronyms.txt", "acronyms.txt.bak"}));
}

TEST_F(ListCommands, UseChangesNothingForAListWithoutQuestionOrAPlaceItCannotWrite)
{
    write(playerList, twoQuestions);
    // The first line has no comma and the second no acronym, so neither makes a question.
    write("no-question.txt", "just words\n,\n");
    EXPECT_EQ(use("no-question.txt"), 1);
    EXPECT_NE(err.str().find("holds no question"), std::string::npos) << err.str();
    EXPECT_EQ(use("missing.txt"), 2);
    // Neither the list without a question nor the missing file may touch the list in place, or
    // leave a backup or half-written file beside it.
    EXPECT_EQ(read(playerList), twoQuestions);
    EXPECT_EQ(names(playerFolder), (std::set<std::string>{"acronyms.txt"}));

    // A folder where the list belongs is nothing the tool may replace.
    fs::remove(playerList);
    fs::create_directory(playerList);
    write("good.txt", twoQuestions);
    err.str({});
    EXPECT_EQ(use("good.txt"), 2);
    EXPECT_NE(err.str().find("it is a folder"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::is_directory(playerList));
    // The folder is still the only entry: nothing was moved aside before the refusal.
    EXPECT_EQ(names(playerFolder), (std::set<std::string>{"acronyms.txt"}));

    // An environment that names no player's folder (no HOME on POSIX, no %APPDATA% on Windows)
    // leaves nowhere to write to, and the player is told what is missing in their system's words.
    environment = {};
    err.str({});
    EXPECT_EQ(use("good.txt"), 2);
    // good.txt is readable and has questions, so the missing folder alone causes this status 2.
    // missingPlayerFolderReason supplies the part that differs by system.
    EXPECT_NE(err.str().find(missingPlayerFolderReason() + ", so there is no player's folder"),
              std::string::npos)
        << err.str();
}
