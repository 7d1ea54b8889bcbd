#include "content/text_encoding.hpp"

#include <utf8.h>

#include <iterator>

bool isValidUtf8(std::string_view bytes)
{
    return utf8::is_valid(bytes.begin(), bytes.end());
}

std::u32string decodeForDisplay(std::string_view bytes)
{
    std::u32string characters;
    characters.reserve(bytes.size());
    if (isValidUtf8(bytes)) {
        utf8::unchecked::utf8to32(bytes.begin(), bytes.end(), std::back_inserter(characters));
        return characters;
    }
    // Latin-1 gives every byte a character of its own, the same number as the byte, so nothing
    // is lost and nothing lies beyond Unicode.
    for (const char byte : bytes)
        characters.push_back(static_cast<unsigned char>(byte));
    return characters;
}
