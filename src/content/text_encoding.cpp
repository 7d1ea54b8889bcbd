/*
 * Decides once for a whole text whether it is UTF-8, so a single malformed byte makes every byte
 * of it read as Windows-1252, its well-formed sequences included.
 */
#include "content/text_encoding.hpp"

#include <utf8.h>

#include <iterator>

bool isValidUtf8(std::string_view bytes)
{
    return utf8::is_valid(bytes.begin(), bytes.end());
}

// The table covers only 0x80 to 0x9F, indexed from 0x80: byte 0x93 takes entry 19, U+201C.
char32_t windows1252Character(unsigned char byte)
{
    // clang-format off
    static constexpr char32_t from0x80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // clang-format on
    return byte >= 0x80 && byte <= 0x9F ? from0x80[byte - 0x80] : char32_t{byte};
}

std::u32string decodeForDisplay(std::string_view bytes)
{
    std::u32string characters;
    // Enough for both paths, since no character takes less than one byte.
    characters.reserve(bytes.size());
    if (isValidUtf8(bytes)) {
        // The unchecked decoder doesn't look for malformed or cut-off sequences and could read
        // past the end, so the validity test must come first.
        utf8::unchecked::utf8to32(bytes.begin(), bytes.end(), std::back_inserter(characters));
        return characters;
    }
    // Windows-1252 gives every byte a character of its own, so nothing is lost and nothing lies
    // beyond Unicode.
    for (const char byte : bytes)
        characters.push_back(windows1252Character(static_cast<unsigned char>(byte)));
    return characters;
}

std::string displayedAsUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    const std::u32string characters = decodeForDisplay(bytes);
    std::string text;
    // The text can outgrow `bytes`: byte 0x80 becomes U+20AC, three bytes in UTF-8.
    utf8::unchecked::utf32to8(characters.begin(), characters.end(), std::back_inserter(text));
    return text;
}
