#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The character that `byte` stands for in Windows-1252, as the WHATWG Encoding Standard (which
// browsers follow) defines it, and so also for text labelled Latin-1: bytes 0x80 to 0x9F are its
// curly quotes, dashes, the euro sign and the like (the five it leaves unused stay the C1 controls
// of the same number), and every other byte is the character of the same number.
char32_t windows1252Character(unsigned char byte);

// The characters a text from a file, the database or the keyboard stands for: decoded as UTF-8
// when it is valid UTF-8, and otherwise taken byte by byte as Windows-1252, what Windows' Notepad
// saves as "ANSI", so that a list saved in another encoding still shows every letter and never a
// code point beyond Unicode.
std::u32string decodeForDisplay(std::string_view bytes);

// The same characters as UTF-8: `bytes` as they are when they are valid UTF-8, else each byte's
// Windows-1252 character, so that a text joined from pieces of several encodings shows each right.
std::string displayedAsUtf8(std::string_view bytes);
