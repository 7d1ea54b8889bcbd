#include "content/list_check.hpp"
#include "list/list_commands.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

const fs::path committedDecks = fs::path(STARQUILL_ASSETS_DIR) / "decks";

} // namespace

// What the game ships: every line of every deck a question that each mode can ask and have
// answered, and no two codes of a deck sharing a name, or its prompt would not tell them apart.
TEST(CommittedDecks, EveryLineCanBeAskedAndAnsweredInEveryMode)
{
    const std::vector<Deck> decks = findDecks(committedDecks);
    std::vector<std::string> names;
    for (const Deck& deck : decks)
        names.push_back(deck.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"computing", "countries", "countries3", "currencies", "elements",
                                        "languages", "us-states"}));

    for (const Deck& deck : decks) {
        SCOPED_TRACE(deck.name);
        EXPECT_FALSE(deck.asks.empty());
        const std::string bytes = read(deck.file);
        const ListReport report = checkAcronymList(bytes);
        for (const Finding& finding : report.findings)
            ADD_FAILURE() << formatFinding(deck.file.filename().string(), finding);
        EXPECT_EQ(report.questions, static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));

        std::map<std::string, std::size_t> lineOfName;
        readAcronymList(
            bytes,
            [&](std::size_t line, std::string_view, std::string_view fullName, std::string_view) {
                std::string name(fullName);
                toUpperAscii(name);
                const auto [found, added] = lineOfName.emplace(name, line);
                EXPECT_TRUE(added) << "line " << line << ": \"" << fullName << "\" is the name of line "
                                   << found->second << " too";
            },
            [](std::size_t, PassedOver, std::string_view) {});
    }
    // The computing deck is the list a new player's game starts with.
    EXPECT_EQ(read(committedDecks / "computing.txt"), read(fs::path(STARQUILL_ASSETS_DIR) / "acronyms.txt"));
}

namespace {

// A folder of two decks, of which SOURCES describes one, beside files that are no deck.
class DeckCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(decks / "alpha.txt", "A,Alpha\nB,Bravo\n");
        write(decks / "beta-2.txt", "C,Charlie\n");
        write(decks / "SOURCES",
              "Deck: alpha\nFile: alpha.txt\nAsks: the first letters\n\nDeck: other\nAsks: x\n");
        write(decks / "Loud.txt", "L,Lima\n");
        write(decks / "notes.md", "N,November\n");
        fs::create_directories(decks / "folder.txt");
    }

    int list() { return listDecks(decks, environment, out, err); }
    int use(const std::string& name) { return useDeck(name, decks, environment, out, err); }

    TempWorkingDirectory directory;
    fs::path decks = directory.path() / "decks";
    // The player's folder in the test's own folder, by either system's rule.
    PlayerEnvironment environment{(directory.path() / "data").string(), "",
                                  (directory.path() / "data").string(), ""};
    fs::path playerList = playerFolder(environment).value() / "acronyms.txt";
    std::ostringstream out;
    std::ostringstream err;
};

} // namespace

TEST_F(DeckCommands, ListNamesCountsAndMarksTheDeckTheGameReads)
{
    // The longest name in the middle of the listing, in a deck of four lines that holds two
    // questions: a blank line and a line without a comma are none.
    write(decks / "b-longest-name.txt", "D,Delta\n\nno question here\nE,Echo\n");
    const std::vector<std::string> rows = {
        "alpha              2 questions  the first letters\n",
        "b-longest-name     2 questions  (SOURCES does not say what it asks)\n",
        "beta-2             1 question   (SOURCES does not say what it asks)\n",
    };
    const std::string usage = "starquill-list use --deck NAME makes one of them the game's list\n";
    const std::string marked =
        "* the deck the installed game asks from now, in " + playerList.string() + "\n";
    const struct {
        const char* playerList; // nullptr: none yet
        int markedRow;          // -1: none
        std::string after;
    } cases[] = {
        {nullptr, -1,
         "The installed game has no list of its own yet: its first start copies in the computing list\n"},
        {"A,Alpha\nB,Bravo\n", 0, marked},
        {"D,Delta\n\nno question here\nE,Echo\n", 1, marked},
        {"C,Charlie\n", 2, marked},
        {"C,Charlie\nD,Delta\n", -1,
         "The installed game asks from " + playerList.string() + ", which is none of these decks\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playerList ? c.playerList : "no list");
        if (c.playerList)
            write(playerList, c.playerList);
        std::string expected;
        for (std::size_t row = 0; row < rows.size(); ++row)
            expected += (static_cast<int>(row) == c.markedRow ? "* " : "  ") + rows[row];
        out.str("");
        EXPECT_EQ(list(), 0);
        EXPECT_EQ(out.str(), expected + c.after + usage);
    }
    EXPECT_EQ(err.str(), "");
}

TEST_F(DeckCommands, ListWithoutDecksSaysWhereItLooked)
{
    const fs::path empty = directory.path() / "nothing";
    EXPECT_EQ(listDecks(empty, environment, out, err), 2);
    EXPECT_EQ(err.str(), "starquill-list: no decks are installed in " + empty.string() + "\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(DeckCommands, UseMakesTheDeckThePlayersListKeepingTheOneBefore)
{
    write(playerList, "OLD,Old list\n");
    EXPECT_EQ(use("alpha"), 0) << err.str();
    EXPECT_EQ(read(playerList), "A,Alpha\nB,Bravo\n");
    EXPECT_EQ(read(playerList.string() + ".bak"), "OLD,Old list\n");
    EXPECT_EQ(out.str(),
              "2 questions, 0 lines passed over, 0 entries that cannot be answered\n"
              "The installed game now asks from " +
                  (decks / "alpha.txt").string() + ": copied to " + playerList.string() +
                  ", the list before it kept as " + playerList.string() + ".bak\n");
}

// A deck in place is not backed up, as the install keeps it, nor is the game's own list that a new
// player starts with: going from deck to deck never loses the player's own list from the backup.
TEST_F(DeckCommands, UseKeepsThePlayersOwnListBackedUpFromDeckToDeck)
{
    const fs::path gamesOwnList = decks.parent_path() / "acronyms.txt";
    const std::string backup = playerList.string() + ".bak";
    write(gamesOwnList, "G,Golf\n");
    write(playerList, "G,Golf\n");
    EXPECT_EQ(use("beta-2"), 0) << err.str();
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_NE(out.str().find(", the list before it being the game's own list, which the install keeps, so " +
                             backup + " was not made\n"),
              std::string::npos)
        << out.str();

    write(playerList, "OWN,My own list\n");
    EXPECT_EQ(use("alpha"), 0) << err.str();
    out.str("");
    EXPECT_EQ(use("beta-2"), 0) << err.str();
    EXPECT_EQ(read(playerList), "C,Charlie\n");
    EXPECT_EQ(read(backup), "OWN,My own list\n");
    EXPECT_NE(out.str().find(", the list before it being the deck alpha, which the install keeps, so " +
                             backup + " stays as it was\n"),
              std::string::npos)
        << out.str();
}

// A portable copy's list is in its player's folder, inside the copy's own, and backed up there like
// any list of the player's, even where it is the copy's own list, which an earlier copy's player
// may have edited; the copy's own list beside its decks stays as it is.
TEST_F(DeckCommands, UseInAPortableCopyWorksOnTheListInItsPlayersFolder)
{
    const fs::path gamesOwnList = decks.parent_path() / "acronyms.txt";
    const fs::path portableList = decks.parent_path() / "Player" / "acronyms.txt";
    const std::string backup = portableList.string() + ".bak";
    write(gamesOwnList, "GAME,The copy's own list\n");
    write(portableList, "GAME,The copy's own list\n");
    environment.portableFolder = decks.parent_path().u8string();
    EXPECT_EQ(use("alpha"), 0) << err.str();
    EXPECT_EQ(read(backup), "GAME,The copy's own list\n");
    write(portableList, "MINE,Edited by the player\n");
    EXPECT_EQ(use("beta-2"), 0) << err.str();
    EXPECT_EQ(read(portableList), "C,Charlie\n");
    EXPECT_EQ(read(backup), "MINE,Edited by the player\n");
    EXPECT_EQ(read(gamesOwnList), "GAME,The copy's own list\n");
    EXPECT_FALSE(fs::exists(playerList));
}

// An installed game whose folder is the player's (as an XDG_DATA_HOME can make it) is refused
// however its decks' folder is spelled: the next install would write over a list put there.
TEST_F(DeckCommands, UseRefusesTheInstalledGamesFolderReachedByAnyPath)
{
    const fs::path installed = playerList.parent_path();
    const std::string gamesOwnList = "GAME,The installed game's own list\n";
    write(installed / "decks" / "alpha.txt", "A,Alpha\n");
    std::error_code linkError;
    fs::create_directory_symlink(installed, directory.path() / "link", linkError);
    if (!linkError)
        fs::create_directory_symlink(installed.parent_path(), directory.path() / "alias", linkError);

    std::vector<fs::path> spellings = {
        installed / "decks",
        fs::relative(installed, directory.path()) / "decks",
        installed.parent_path() / "." / installed.filename() / "decks",
        installed / ".." / installed.filename() / "decks",
    };
    if (linkError)
        std::cerr << "No links on this system (" << linkError.message() << "): only other spellings\n";
    else
        spellings.insert(spellings.end(),
                         {directory.path() / "link" / "decks",
                          directory.path() / "alias" / installed.filename() / "decks"});
    for (const fs::path& folder : spellings) {
        SCOPED_TRACE(folder.u8string());
        write(installed / "acronyms.txt", gamesOwnList);
        fs::remove(installed / "acronyms.txt.bak");
        err.str("");
        EXPECT_EQ(useDeck("alpha", folder, environment, out, err), 2);
        EXPECT_NE(err.str().find("is the installed game's folder"), std::string::npos) << err.str();
        EXPECT_EQ(read(installed / "acronyms.txt"), gamesOwnList);
        EXPECT_FALSE(fs::exists(installed / "acronyms.txt.bak"));
    }
}

// Only a deck's own name is taken: nothing else ever becomes a path to read.
TEST_F(DeckCommands, UseRefusesAnyNameThatIsNoDeck)
{
    write(directory.path() / "elsewhere.txt", "E,Echo\n");
    for (const std::string name : {"gamma", "Loud", "notes", "folder", "alpha.txt", "../elsewhere",
                                   "../decks/alpha", "/etc/passwd", "", "-", "beta-2/"}) {
        SCOPED_TRACE(name);
        err.str("");
        EXPECT_EQ(use(name), 2);
        EXPECT_EQ(err.str(),
                  "starquill-list: no deck is named \"" + name + "\"; the decks are: alpha, beta-2\n");
        EXPECT_FALSE(fs::exists(playerList));
    }
    EXPECT_EQ(out.str(), "");
}
