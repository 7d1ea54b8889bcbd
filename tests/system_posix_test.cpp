// The POSIX rule for the player's folder, the XDG base directory rules, and the links that give it
// the installed pictures and fonts.

#include "list/opened_file.hpp"
#include "platform/system.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(PlayerFolderRule, IsWhereTheLauncherPutsIt)
{
    const struct {
        PlayerEnvironment environment;
        std::optional<fs::path> expected;
    } cases[] = {
        {{"/data", "/home/ada", "", ""}, fs::path("/data/starquill")},
        {{"", "/home/ada", "", ""}, fs::path("/home/ada/.local/share/starquill")},
        {{"relative/data", "/home/ada", "", ""}, fs::path("/home/ada/.local/share/starquill")},
        {{"/data", "", "", ""}, fs::path("/data/starquill")},
        {{"relative", "", "", ""}, std::nullopt},
        {{"", "", "/roaming", ""}, std::nullopt},
        // A portable copy's folder inside its own, whatever the rest says.
        {{"/data", "/home/ada", "", "/games/Starquill"}, fs::path("/games/Starquill/Player")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.xdgDataHome + " | " + c.environment.home);
        EXPECT_EQ(playerFolder(c.environment), c.expected);
    }
}

TEST(PlayerFolderRule, WhatIsMissingIsSaidInThisSystemsWords)
{
    EXPECT_EQ(missingPlayerFolderReason(), "HOME is not set");
}

// A link keeps the player's pictures and fonts those of the install, across upgrades; it takes the
// place of what an earlier install left, never of the player's own folder.
TEST(SharedInstalledFolder, IsALinkInPlaceOfAnythingButThePlayersOwn)
{
    TempWorkingDirectory directory;
    const fs::path installed = directory.path() / "share" / "Textures";
    fs::create_directories(installed);
    std::ofstream(installed / "1.png") << "ship one";
    const fs::path place = directory.path() / "player" / "Textures";
    const struct {
        InPlayerFolder found;
        void (*make)(const fs::path& installed, const fs::path& place);
        bool linked;
    } cases[] = {
        {InPlayerFolder::Nothing, [](const fs::path&, const fs::path&) {}, true},
        {InPlayerFolder::OtherLink,
         [](const fs::path&, const fs::path& at) { fs::create_directory_symlink("/gone/Textures", at); },
         true},
        {InPlayerFolder::InstallsCopy, [](const fs::path& from, const fs::path& at) { fs::copy(from, at); },
         true},
        {InPlayerFolder::PlayersOwn,
         [](const fs::path&, const fs::path& at) {
             fs::create_directories(at);
             std::ofstream(at / "mine.png") << "my ship";
         },
         false},
        {InPlayerFolder::TheInstalledFolder,
         [](const fs::path& from, const fs::path& at) { fs::create_directory_symlink(from, at); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.found));
        fs::remove_all(place.parent_path());
        fs::create_directories(place.parent_path());
        c.make(installed, place);
        EXPECT_EQ(shareInstalledFolder(installed, place, c.found), "");
        EXPECT_EQ(fs::is_symlink(place), c.linked);
        if (c.linked)
            EXPECT_EQ(fs::read_symlink(place), installed);
        else
            EXPECT_TRUE(fs::exists(place / "mine.png"));
    }
}

TEST(ShellQuoting, KeepsEveryNameOneArgumentForAPosixShell)
{
    EXPECT_EQ(quotedForShell("/home/zoë/Wörter.csv"), "'/home/zoë/Wörter.csv'");
    EXPECT_EQ(quotedForShell("it's $HOME `x` \"y\""), "'it'\\''s $HOME `x` \"y\"'");
}

// A device or a pipe would be read as nothing at all, or wait for a writer that never comes: both
// are refused by their kind, before they are opened.
TEST(OpenedFileOnPosix, ADeviceOrAPipeIsNoPlainFile)
{
    TempWorkingDirectory directory;
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    for (const char* path : {"/dev/null", "pipe.txt"}) {
        SCOPED_TRACE(path);
        const OpenedFile file = openListFile(path);
        EXPECT_EQ(file.refusal, "it is no plain file (a device or a pipe, say)");
        EXPECT_EQ(file.readAs, ReadAs::Nothing);
    }
}
