// The POSIX rule for the player's folder: the XDG base directory rules, as the launcher has them.

#include "platform/system.hpp"

#include <gtest/gtest.h>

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
        // A portable copy's own folder, whatever the rest says.
        {{"/data", "/home/ada", "", "/games/Starquill"}, fs::path("/games/Starquill")},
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
