// The Windows rule for the player's folder, Starquill in the roaming application data folder, and
// the copies that give it the installed pictures and fonts.

#include "platform/system.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(PlayerFolderRule, IsStarquillInTheRoamingApplicationData)
{
    const struct {
        PlayerEnvironment environment;
        std::optional<fs::path> expected;
    } cases[] = {
        {{"", "", "C:\\Users\\Ada\\AppData\\Roaming", ""},
         fs::path("C:\\Users\\Ada\\AppData\\Roaming\\Starquill")},
        // A name in any language comes whole from UTF-8.
        {{"", "", "C:\\Users\\Zo\xC3\xAB\\AppData\\Roaming", ""},
         fs::path(L"C:\\Users\\Zo\u00EB\\AppData\\Roaming\\Starquill")},
        {{"/data", "/home/ada", "", ""}, std::nullopt},
        // A portable copy (portable.txt beside the program) keeps them in a folder inside its own.
        {{"", "", "C:\\Users\\Ada\\AppData\\Roaming", "D:\\Spiele\\Starquill"},
         fs::path("D:\\Spiele\\Starquill\\Player")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.appData);
        EXPECT_EQ(playerFolder(c.environment), c.expected);
    }
}

TEST(PlayerFolderRule, WhatIsMissingIsSaidInThisSystemsWords)
{
    const std::string reason = missingPlayerFolderReason();
    EXPECT_NE(reason.find("roaming application data folder"), std::string::npos) << reason;
    EXPECT_NE(reason.find("%APPDATA%"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("HOME"), std::string::npos) << reason;
}

// An upgrade brings its pictures along, and the player's own files beside them stay.
TEST(SharedInstalledFolder, IsACopyRefreshedAtEachStart)
{
    TempWorkingDirectory directory;
    const auto write = [](const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const fs::path installed = directory.path() / "Programs" / "Starquill" / "Textures";
    const fs::path place = directory.path() / "AppData" / "Starquill" / "Textures";
    write(installed / "1.png", "ship one");
    write(installed / "2.png", "ship two");

    EXPECT_EQ(shareInstalledFolder(installed, place, InPlayerFolder::Nothing), "");
    EXPECT_EQ(read(place / "1.png"), "ship one");
    EXPECT_EQ(read(place / "2.png"), "ship two");

    write(place / "1.png", "the last version's ship");
    write(place / "mine.png", "the player's own picture");
    EXPECT_EQ(shareInstalledFolder(installed, place, InPlayerFolder::PlayersOwn), "");
    EXPECT_EQ(read(place / "1.png"), "ship one");
    EXPECT_EQ(read(place / "mine.png"), "the player's own picture");

    fs::remove_all(installed);
    EXPECT_NE(shareInstalledFolder(installed, place, InPlayerFolder::InstallsCopy), "");
    EXPECT_EQ(read(place / "mine.png"), "the player's own picture");
}

TEST(ShellQuoting, KeepsEveryNameOneArgumentForTheCommandPrompt)
{
    EXPECT_EQ(quotedForShell("C:\\Users\\Zoë\\My Cards\\Wörter.csv"),
              "\"C:\\Users\\Zoë\\My Cards\\Wörter.csv\"");
}
