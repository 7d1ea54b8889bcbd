// The Windows rule for the player's folder: Starquill in the roaming application data folder.

#include "platform/system.hpp"

#include <gtest/gtest.h>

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
        // A portable copy (portable.txt beside the program) keeps them in its own folder.
        {{"", "", "C:\\Users\\Ada\\AppData\\Roaming", "D:\\Spiele\\Starquill"},
         fs::path("D:\\Spiele\\Starquill")},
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
