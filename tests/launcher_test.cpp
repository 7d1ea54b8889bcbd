// The Windows launcher's rules, on temporary folders: which arguments it takes, and how it lays out
// a player's folder from an install without ever writing over the player's own files.

#include "launcher/launcher.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PlayerFolder : ::testing::Test {
    PlayerFolder()
    {
        writeFile(installed / "acronyms.txt", "CPU,Central Processing Unit\n");
        writeFile(installed / "Textures" / "1.png", "ship one");
        writeFile(installed / "Fonts" / "arial.ttf", "a font");
    }
    TempWorkingDirectory directory;
    fs::path installed = directory.path() / "Programs" / "Starquill";
    fs::path player = directory.path() / "AppData" / "Starquill";
};

} // namespace

TEST(LaunchArguments, NoneOrOneDeck)
{
    using Arguments = std::vector<std::string>;
    const struct {
        Arguments arguments;
        std::optional<std::string> deck;
        std::string error;
    } cases[] = {
        {{}, std::nullopt, ""},
        {{"--deck", "countries"}, "countries", ""},
        {{"--deck"}, std::nullopt, "--deck needs the name of a deck"},
        {{"countries"}, std::nullopt, "unknown argument: countries"},
        {{"--level", "2"}, std::nullopt, "unknown argument: --level"},
        {{"--deck", "countries", "extra"}, std::nullopt, "too many arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const LaunchRequest request = readLaunchArguments(c.arguments);
        EXPECT_EQ(request.deck, c.deck);
        EXPECT_EQ(request.error, c.error);
    }
}

TEST_F(PlayerFolder, AFirstStartCopiesInTheListThePicturesAndTheFonts)
{
    ASSERT_EQ(preparePlayerFolder(installed, player), "");
    EXPECT_EQ(readFile(player / "acronyms.txt"), "CPU,Central Processing Unit\n");
    EXPECT_EQ(readFile(player / "Textures" / "1.png"), "ship one");
    EXPECT_EQ(readFile(player / "Fonts" / "arial.ttf"), "a font");
}

TEST_F(PlayerFolder, AnUpgradeBringsItsPicturesAndKeepsThePlayersListScoresAndFiles)
{
    writeFile(player / "acronyms.txt", "DNS,Domain Name System\n");
    writeFile(player / "highscores.db", "the scores");
    writeFile(player / "Textures" / "1.png", "the last version's ship");
    writeFile(player / "Textures" / "mine.png", "the player's own picture");

    ASSERT_EQ(preparePlayerFolder(installed, player), "");
    EXPECT_EQ(readFile(player / "acronyms.txt"), "DNS,Domain Name System\n");
    EXPECT_EQ(readFile(player / "highscores.db"), "the scores");
    EXPECT_EQ(readFile(player / "Textures" / "1.png"), "ship one");
    EXPECT_EQ(readFile(player / "Textures" / "mine.png"), "the player's own picture");
}

TEST_F(PlayerFolder, AMissingInstallIsReportedAndChangesNothingOfThePlayers)
{
    writeFile(player / "acronyms.txt", "DNS,Domain Name System\n");
    fs::remove_all(installed / "Fonts");
    EXPECT_NE(preparePlayerFolder(installed, player), "");
    EXPECT_EQ(readFile(player / "acronyms.txt"), "DNS,Domain Name System\n");
}
