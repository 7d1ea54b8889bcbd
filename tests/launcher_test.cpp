// The launcher's rules, on temporary folders, on every system: which arguments it takes, the order
// of its steps before the game, how it tells an earlier install's copies from the player's own
// folders, and that it never writes over the player's files nor into the installed folder.

#include "launcher/launcher.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes; nothing when there is no file.
std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `folder`, with its bytes, so that a test sees any change.
std::set<std::pair<std::string, std::string>> filesBelow(const fs::path& folder)
{
    std::set<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert({fs::relative(entry.path(), folder).generic_string(),
                      entry.is_regular_file() ? readFile(entry.path()).value_or("") : "(folder)"});
    return files;
}

// A link to a folder; false where the system does not let this player make one (Windows without
// the right to).
bool linkFolder(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
}

const std::string installedList = "CPU,Central Processing Unit\n";
const std::string deckList = "FR,France\nDE,Germany\n";
const std::string playersList = "DNS,Domain Name System\n";

// An installed game, and a player whose folder is in the test's own folder, on POSIX
// ($XDG_DATA_HOME) and on Windows (%APPDATA%) alike.
struct Launcher : ::testing::Test {
    Launcher()
    {
        writeFile(game.data / "acronyms.txt", installedList);
        writeFile(game.data / "Textures" / "1.png", "ship one");
        writeFile(game.data / "Textures" / "ships" / "2.png", "ship two");
        writeFile(game.data / "Fonts" / "arial.ttf", "a font");
        writeFile(game.data / "decks" / "countries.txt", deckList);
        writeFile(game.program, "the game");
    }

    static PlayerEnvironment environmentIn(const fs::path& dataHome)
    {
        return {dataHome.string(), "", dataHome.string(), ""};
    }

    Launch launch(const std::vector<std::string>& arguments)
    {
        return prepareLaunch(readLaunchArguments(arguments), game, environment, out, err);
    }

    TempWorkingDirectory directory;
    PlayerEnvironment environment = environmentIn(directory.path() / "data");
    fs::path player = playerFolder(environment).value();
    // The installed folder bears the name of a player's folder, so that an environment can make
    // the two meet.
    InstalledGame game{directory.path() / "share" / player.filename(),
                       directory.path() / "libexec" / "starquill"};
    std::ostringstream out;
    std::ostringstream err;
};

} // namespace

TEST(LaunchArguments, NoneOneDeckOrOneFile)
{
    using Arguments = std::vector<std::string>;
    const std::optional<std::string> none;
    const std::string fileAndDeck = "a file and --deck at once: the game plays one list, a deck or a file";
    const std::string files = "more than one file at once: the game plays one list at a time";
    // clang-format off
    const struct {
        Arguments arguments;
        std::optional<std::string> deck;
        std::optional<std::string> file;
        std::string error;
    } cases[] = {
        {{},                                     none,        none,              ""},
        {{"--deck", "countries"},                "countries", none,              ""},
        {{"--deck"},                             none,        none,              "--deck needs the name of a deck"},
        {{"Wörter.csv"},                         none,        "Wörter.csv",      ""},
        {{"/home/zoë/unit3.txt"},                none,        "/home/zoë/unit3.txt", ""},
        {{"a.csv", "b.csv"},                     none,        none,              files},
        {{"a.csv", "b.csv", "c.tsv"},            none,        none,              files},
        {{"a.csv", "--deck", "countries"},       none,        none,              fileAndDeck},
        {{"--deck", "countries", "a.csv"},       none,        none,              fileAndDeck},
        {{"a.csv", "--deck"},                    none,        none,              fileAndDeck},
        {{"--level", "2"},                       none,        none,              "unknown argument: --level"},
        {{"a.csv", "--level"},                   none,        none,              "unknown argument: --level"},
        {{"--level", "2", "3"},                  none,        none,              "too many arguments"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const LaunchRequest request = readLaunchArguments(c.arguments);
        EXPECT_EQ(request.deck, c.deck);
        EXPECT_EQ(request.file, c.file);
        EXPECT_EQ(request.error, c.error);
    }
    EXPECT_EQ(
        usageMessage("too many arguments", "starquill"),
        "too many arguments\nUsage: starquill [--deck NAME | FILE]   (starquill-list decks lists the decks)");
}

TEST_F(Launcher, FindsTheInstalledGameFromItsOwnFolder)
{
    const fs::path here = directory.path() / "bin";
    const fs::path toData = fs::path("..") / "share" / player.filename();
    const fs::path toProgram = fs::path("..") / "libexec" / "starquill";
    Failure failure;
    const std::optional<InstalledGame> found = findInstalledGame(here, toData, toProgram, failure);
    ASSERT_TRUE(found) << failure;
    EXPECT_TRUE(fs::equivalent(found->data, game.data));
    EXPECT_TRUE(fs::equivalent(found->program, game.program));

    EXPECT_FALSE(findInstalledGame(here, "nowhere", toProgram, failure));
    EXPECT_EQ(failure, "the game's files are missing: " + (here / "nowhere").u8string());
    EXPECT_FALSE(findInstalledGame(here, toData, "nothing", failure));
    EXPECT_EQ(failure, "the game's program is missing: " + (here / "nothing").u8string());
    EXPECT_FALSE(findInstalledGame({}, toData, toProgram, failure));
}

// Each step comes after those it needs and before those that need it: the folder is refused before
// anything is written, laid out before the deck is put in place, and the list is copied in only
// when neither the player nor the deck has given one; the game runs only when all went well.
TEST_F(Launcher, StepsRunInOneOrder)
{
    enum class Before { Nothing, PlayersList, InstalledFolderByAnotherSpelling, InstalledFolderThroughALink };
    const struct {
        const char* name;
        Before before;
        std::vector<std::string> arguments;
        int status;
        std::string message; // a part of it; empty when the game runs
        std::optional<std::string> list;
        std::optional<std::string> backup;
        bool laidOut; // Textures/ and Fonts/ given to the player's folder
    } cases[] = {
        // clang-format off
        {"first start", Before::Nothing, {}, 0, "", installedList, std::nullopt, true},
        {"later start", Before::PlayersList, {}, 0, "", playersList, std::nullopt, true},
        {"deck at the first start", Before::Nothing, {"--deck", "countries"}, 0, "", deckList, std::nullopt, true},
        {"deck over the player's list", Before::PlayersList, {"--deck", "countries"}, 0, "", deckList, playersList,
         true},
        {"no such deck", Before::Nothing, {"--deck", "nosuch"}, 2,
         "the deck nosuch was not put in place, so the game does not start", std::nullopt, std::nullopt, true},
        {"no such deck, the player's list", Before::PlayersList, {"--deck", "nosuch"}, 2, "was not put in place",
         playersList, std::nullopt, true},
        {"the installed folder by another spelling", Before::InstalledFolderByAnotherSpelling, {"--deck", "countries"},
         1, "is the installed game's folder", std::nullopt, std::nullopt, false},
        {"the installed folder through a link", Before::InstalledFolderThroughALink, {}, 1,
         "is the installed game's folder", std::nullopt, std::nullopt, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(directory.path() / "data");
        fs::remove_all(directory.path() / "link");
        environment = environmentIn(directory.path() / "data");
        if (c.before == Before::PlayersList)
            writeFile(player / "acronyms.txt", playersList);
        if (c.before == Before::InstalledFolderByAnotherSpelling)
            environment = environmentIn(directory.path() / "share" / ".");
        if (c.before == Before::InstalledFolderThroughALink) {
            if (!linkFolder(directory.path() / "share", directory.path() / "link")) {
                std::cout << "This system lets no link be made here: case left out\n";
                continue;
            }
            environment = environmentIn(directory.path() / "link");
        }
        const auto installedBefore = filesBelow(game.data);
        const fs::path folder = playerFolder(environment).value();

        const Launch launch = this->launch(c.arguments);
        EXPECT_EQ(launch.status, c.status);
        if (c.message.empty()) {
            EXPECT_EQ(launch.message, "");
            EXPECT_EQ(launch.program, game.program);
            EXPECT_EQ(launch.playerFolder, folder);
        } else {
            EXPECT_NE(launch.message.find(c.message), std::string::npos) << launch.message;
        }
        EXPECT_EQ(filesBelow(game.data), installedBefore);
        if (c.before == Before::InstalledFolderByAnotherSpelling ||
            c.before == Before::InstalledFolderThroughALink)
            continue;
        EXPECT_EQ(readFile(folder / "acronyms.txt"), c.list);
        EXPECT_EQ(readFile(folder / "acronyms.txt.bak"), c.backup);
        EXPECT_EQ(readFile(folder / "Textures" / "1.png").has_value(), c.laidOut);
        EXPECT_EQ(readFile(folder / "Fonts" / "arial.ttf").has_value(), c.laidOut);
    }
}

TEST_F(Launcher, NoPlayersFolderStopsTheStart)
{
    environment = {};
    const Launch launch = this->launch({});
    EXPECT_EQ(launch.status, 1);
    EXPECT_EQ(launch.message, missingPlayerFolderReason() + ", so there is no folder to keep the scores in");
}

// A folder of the player's is an earlier install's copy only when it holds exactly the installed
// files; any difference of content makes it the player's.
TEST_F(Launcher, AnEarlierInstallsCopyIsToldByItsContent)
{
    const fs::path installed = game.data / "Textures";
    const fs::path place = player / "Textures";
    const struct {
        const char* name;
        void (*make)(const fs::path& installed, const fs::path& place);
        InPlayerFolder expected;
    } cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, InPlayerFolder::Nothing},
        {"a copy",
         [](const fs::path& from, const fs::path& to) { fs::copy(from, to, fs::copy_options::recursive); },
         InPlayerFolder::InstallsCopy},
        {"a copy with one byte changed",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to, fs::copy_options::recursive);
             writeFile(to / "ships" / "2.png", "ship twO");
         },
         InPlayerFolder::PlayersOwn},
        {"a copy with one file more",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to, fs::copy_options::recursive);
             writeFile(to / "mine.png", "my ship");
         },
         InPlayerFolder::PlayersOwn},
        {"a copy with one file less",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to, fs::copy_options::recursive);
             fs::remove(to / "ships" / "2.png");
         },
         InPlayerFolder::PlayersOwn},
        {"a copy with a folder for a file",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to, fs::copy_options::recursive);
             fs::remove(to / "1.png");
             fs::create_directory(to / "1.png");
         },
         InPlayerFolder::PlayersOwn},
        {"an empty folder", [](const fs::path&, const fs::path& to) { fs::create_directories(to); },
         InPlayerFolder::PlayersOwn},
        {"a file", [](const fs::path&, const fs::path& to) { writeFile(to, "ship one"); },
         InPlayerFolder::PlayersOwn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(player);
        fs::create_directories(player);
        c.make(installed, place);
        EXPECT_EQ(findInPlayerFolder(place, installed), c.expected);
    }

    // The installed folder itself, as a portable copy's folder is both.
    EXPECT_EQ(findInPlayerFolder(game.data / "." / "Textures", installed),
              InPlayerFolder::TheInstalledFolder);
    if (linkFolder(installed, player / "linked") &&
        linkFolder(directory.path() / "gone", player / "dangling")) {
        EXPECT_EQ(findInPlayerFolder(player / "linked", installed), InPlayerFolder::TheInstalledFolder);
        EXPECT_EQ(findInPlayerFolder(player / "dangling", installed), InPlayerFolder::OtherLink);
    }
}

// An earlier install's copies of the installed folders give way, and the player's own stay with
// their files, whatever their names.
TEST_F(Launcher, AStartTidiesAnEarlierInstallsCopiesAndKeepsThePlayersFolders)
{
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the player's own folders" : "an earlier install's copies");
        fs::remove_all(player);
        fs::create_directories(player);
        for (const char* name : {"Textures", "Fonts", "decks"}) {
            fs::copy(game.data / name, player / name, fs::copy_options::recursive);
            if (own)
                writeFile(player / name / "mine.txt", "the player's");
        }
        writeFile(player / "acronyms.txt", playersList);

        ASSERT_EQ(this->launch({}).message, "");
        EXPECT_EQ(readFile(player / "acronyms.txt"), playersList);
        for (const char* name : {"Textures", "Fonts"})
            EXPECT_EQ(readFile(player / name / "mine.txt").has_value(), own) << name;
        EXPECT_EQ(readFile(player / "Textures" / "ships" / "2.png"), "ship two");
        EXPECT_EQ(readFile(player / "decks" / "mine.txt").has_value(), own);
        EXPECT_EQ(fs::exists(player / "decks"), own);
    }
}

// A decks of the player's that is a link is theirs, wherever it leads: to the installed decks, or
// to a folder of the same files, which a start that followed the link would take for an earlier
// install's copy.
TEST_F(Launcher, ADecksLinkInThePlayersFolderStaysAsItIs)
{
    const fs::path copy = directory.path() / "my-decks";
    fs::copy(game.data / "decks", copy, fs::copy_options::recursive);
    for (const fs::path& target : {game.data / "decks", copy}) {
        SCOPED_TRACE(target.u8string());
        fs::remove_all(player);
        fs::create_directories(player);
        if (!linkFolder(target, player / "decks"))
            GTEST_SKIP() << "this player may not make links";
        ASSERT_EQ(this->launch({}).message, "");
        EXPECT_TRUE(fs::is_symlink(player / "decks"));
        EXPECT_EQ(fs::read_symlink(player / "decks"), target);
        EXPECT_EQ(readFile(target / "countries.txt"), deckList);
    }
}

TEST_F(Launcher, AnInstallWithoutItsListIsReportedAndChangesNothingOfThePlayers)
{
    fs::remove(game.data / "acronyms.txt");
    writeFile(player / "highscores.db", "the scores");
    const Launch launch = this->launch({});
    EXPECT_EQ(launch.status, 1);
    EXPECT_NE(launch.message.find("cannot copy acronyms.txt into"), std::string::npos) << launch.message;
    EXPECT_FALSE(fs::exists(player / "acronyms.txt"));
    EXPECT_EQ(readFile(player / "highscores.db"), "the scores");
}

// A portable copy plays in a folder of its own inside the copy's, laid out as any player's folder.
// What an earlier copy kept beside the programs moves in, file by file, and never over the
// player's newer file; a move cut short (the file in both places) keeps both.
TEST_F(Launcher, APortableCopyKeepsThePlayersFilesInItsOwnFolderAndMovesAnEarlierCopysIn)
{
    using Files = std::map<std::string, std::string>;
    const std::string scores = "highscores.db";
    const std::string journal = "highscores.db-journal";
    const std::string backup = "acronyms.txt.bak";
    // clang-format off
    const struct {
        const char* name;
        Files beside;    // beside the programs, as an earlier copy left them
        Files inFolder;  // in the player's folder already
        Files besideAfter;
        Files inFolderAfter;
    } cases[] = {
        {"a new copy", {}, {}, {}, {}},
        {"an earlier copy's files",
         {{scores, "old scores"}, {journal, "old journal"}, {backup, "old backup"}}, {},
         {}, {{scores, "old scores"}, {journal, "old journal"}, {backup, "old backup"}}},
        {"a move cut short",
         {{scores, "old scores"}, {backup, "old backup"}}, {{scores, "old scores"}},
         {{scores, "old scores"}}, {{scores, "old scores"}, {backup, "old backup"}}},
        {"the player's newer files",
         {{scores, "old scores"}, {journal, "old journal"}, {backup, "old backup"}},
         {{scores, "new scores"}, {backup, "new backup"}},
         {{scores, "old scores"}, {journal, "old journal"}, {backup, "old backup"}},
         {{scores, "new scores"}, {backup, "new backup"}}},
    };
    // clang-format on
    environment = {"", "", "", game.data.u8string()};
    player = playerFolder(environment).value();
    EXPECT_EQ(player, game.data / "Player");
    const auto filesIn = [&](const fs::path& folder) {
        Files found;
        for (const std::string& name : {scores, journal, backup})
            if (const std::optional<std::string> bytes = readFile(folder / name))
                found[name] = *bytes;
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(player);
        for (const std::string& name : {scores, journal, backup})
            fs::remove(game.data / name);
        for (const auto& [name, bytes] : c.beside)
            writeFile(game.data / name, bytes);
        for (const auto& [name, bytes] : c.inFolder)
            writeFile(player / name, bytes);

        const Launch launch = this->launch({});
        ASSERT_EQ(launch.message, "");
        EXPECT_EQ(launch.playerFolder, player);
        EXPECT_EQ(filesIn(game.data), c.besideAfter);
        EXPECT_EQ(filesIn(player), c.inFolderAfter);
        // The copy's own list stays beside its programs, and its copy is the player's list.
        EXPECT_EQ(readFile(game.data / "acronyms.txt"), installedList);
        EXPECT_EQ(readFile(player / "acronyms.txt"), installedList);
        EXPECT_EQ(readFile(player / "Textures" / "1.png"), "ship one");
        EXPECT_EQ(readFile(player / "Fonts" / "arial.ttf"), "a font");
    }
}

// The scores' journal moves before the scores: a move cut short at either file leaves the scores
// with their journal, and the next start finishes it. Here a file that cannot be read (a folder
// of its name) cuts it short.
TEST_F(Launcher, AMoveOfAnEarlierCopysScoresCutShortNeverPartsThemFromTheirJournal)
{
    using Files = std::map<std::string, std::string>;
    const std::string scores = "highscores.db";
    const std::string journal = "highscores.db-journal";
    environment = {"", "", "", game.data.u8string()};
    player = playerFolder(environment).value();
    const auto filesIn = [&](const fs::path& folder) {
        Files found;
        for (const std::string& name : {scores, journal})
            if (fs::is_regular_file(folder / name))
                found[name] = readFile(folder / name).value();
        return found;
    };
    // clang-format off
    const struct {
        const char* name;
        std::string cannotRead;
        Files besideAfter;
        Files inFolderAfter;
    } cases[] = {
        {"the journal cannot be read", journal, {{scores, "old scores"}}, {}},
        {"the scores cannot be read",  scores,  {}, {{journal, "old journal"}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(player);
        for (const std::string& name : {scores, journal})
            fs::remove_all(game.data / name);
        writeFile(game.data / scores, "old scores");
        writeFile(game.data / journal, "old journal");
        fs::remove(game.data / c.cannotRead);
        fs::create_directory(game.data / c.cannotRead);

        const Launch cut = this->launch({});
        EXPECT_EQ(cut.status, 1);
        EXPECT_NE(cut.message.find("cannot move " + (game.data / c.cannotRead).u8string()), std::string::npos)
            << cut.message;
        EXPECT_EQ(filesIn(game.data), c.besideAfter);
        EXPECT_EQ(filesIn(player), c.inFolderAfter);

        // Readable again, the next start moves the rest, and the two are together.
        fs::remove(game.data / c.cannotRead);
        writeFile(game.data / c.cannotRead, c.cannotRead == scores ? "old scores" : "old journal");
        ASSERT_EQ(this->launch({}).message, "");
        EXPECT_EQ(filesIn(game.data), Files{});
        EXPECT_EQ(filesIn(player), (Files{{scores, "old scores"}, {journal, "old journal"}}));
    }
}

TEST(WriteFileWhole, TellsAKeptTargetFromAFailure)
{
    TempWorkingDirectory directory;
    writeFile(directory.path() / "list.txt", playersList);
    const WriteResult kept = writeFileWhole(directory.path() / "list.txt", installedList, Existing::Keep);
    EXPECT_EQ(kept.outcome, Written::ExistsAlready);
    EXPECT_EQ(readFile(directory.path() / "list.txt"), playersList);
    const WriteResult failed =
        writeFileWhole(directory.path() / "no folder" / "list.txt", "", Existing::Keep);
    EXPECT_EQ(failed.outcome, Written::Failed);
    EXPECT_NE(failed.failure, "");
    EXPECT_EQ(writeFileWhole(directory.path() / "new.txt", installedList, Existing::Keep).outcome,
              Written::Done);
    EXPECT_EQ(readFile(directory.path() / "new.txt"), installedList);
}
