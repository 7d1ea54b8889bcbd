/*
 * Runs a table of byte strings through the UTF-8 check and both display decoders; each row says
 * whether its bytes are valid UTF-8 and which characters must come out.
 */
#include "content/text_encoding.hpp"
#include "screens/drawing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DisplayText, ValidUtf8IsDecodedAndAnythingElseIsWindows1252)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
        std::u32string shown;
    };
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\xA9" joined to "cole" would swallow the c as well.
    const std::vector<Case> cases = {
        {"ASCII", "Domain Name System", true, U"Domain Name System"},
        {"UTF-8 letters",
         "\xC3\xA9"
         "cole \xC2\xB5s \xE2\x82\xAC \xF0\x9F\x9A\x80",
         true, U"\u00E9cole \u00B5s \u20AC \U0001F680"},
        {"a Latin-1 letter keeps every byte",
         "\xE9"
         "cole",
         false, U"\u00E9cole"},
        {"Notepad's ANSI: curly quotes, dashes and the euro sign",
         "Director\x92s Cut \x93\x96\x94 \x80"
         "5",
         false, U"Director\u2019s Cut \u201C\u2013\u201D \u20AC5"},
        {"the five bytes Windows-1252 leaves unused stay C1 controls, and the rest of 0x80 to 0x9F is "
         "each defined",
         "\x81\x8D\x8F\x90\x9D\x8A\x9F", false, U"\u0081\u008D\u008F\u0090\u009D\u0160\u0178"},
        {"a Latin-1 letter past 0x9F is the same character", "\xA0\xE9\xFF", false, U"\u00A0\u00E9\u00FF"},
        {"a truncated sequence", "ab\xC3", false, U"ab\u00C3"},
        {"an overlong slash", "\xC0\xAF", false, U"\u00C0\u00AF"},
        {"a surrogate", "\xED\xA0\x80", false, U"\u00ED\u00A0\u20AC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, U"\u00F4\u0090\u20AC\u20AC"},
        {"nothing", "", true, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(decodeForDisplay(c.bytes), c.shown);
        const sf::String drawn = toDisplayString(c.bytes);
        // sf::String stores UTF-32, so copying its characters into a std::u32string compares whole
        // code points, including those beyond U+FFFF such as the rocket in the second row.
        EXPECT_EQ(std::u32string(drawn.begin(), drawn.end()), c.shown);
    }
}
