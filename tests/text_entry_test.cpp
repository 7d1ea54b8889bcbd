/*
 * Feeds character codes one by one to the line editor and checks both the kind of key it reports
 * and what became of the line.
 */
#include "screens/text_entry.hpp"

#include <gtest/gtest.h>

#include <cstdint>

TEST(TextEntry, PrintableBytesAreAppendedAndBackspaceRemovesTheLast)
{
    std::string line;
    for (std::uint32_t code : {U'a', U' ', U'~', U'\''})
        EXPECT_EQ(applyTypedCharacter(line, code), TypedKey::Edited);
    EXPECT_EQ(line, "a ~'");
    EXPECT_EQ(applyTypedCharacter(line, 8), TypedKey::Edited);
    EXPECT_EQ(line, "a ~");
}

TEST(TextEntry, BackspaceOnAnEmptyLineChangesNothing)
{
    std::string line;
    // Code 8 is backspace; it still counts as an edit here, although nothing could be removed.
    EXPECT_EQ(applyTypedCharacter(line, 8), TypedKey::Edited);
    EXPECT_EQ(line, "");
}

TEST(TextEntry, EnterConfirmsAndLeavesTheLine)
{
    std::string line = "abc";
    EXPECT_EQ(applyTypedCharacter(line, 13), TypedKey::Confirmed);
    EXPECT_EQ(line, "abc");
}

TEST(TextEntry, CodesOutsidePrintableAsciiAreIgnored)
{
    // 31 and 127 lie directly outside the accepted range, from space (32) to tilde (126).
    for (std::uint32_t code : {0u, 9u, 10u, 27u, 31u, 127u, 0xE9u, 0x20ACu}) {
        std::string line = "x";
        EXPECT_EQ(applyTypedCharacter(line, code), TypedKey::Ignored) << "code " << code;
        EXPECT_EQ(line, "x") << "code " << code;
    }
}
