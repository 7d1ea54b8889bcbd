#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The characters a text from a file, the database or the keyboard stands for: decoded as UTF-8
// when it is valid UTF-8, and otherwise taken byte by byte as Latin-1, so that a list saved in
// another encoding still shows every letter and never a code point beyond Unicode.
std::u32string decodeForDisplay(std::string_view bytes);
