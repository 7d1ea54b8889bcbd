#pragma once

#include <cstdint>
#include <string>

// What one typed character did to a line being typed.
enum class TypedKey {
    Edited,    // a printable byte was appended, or backspace removed one (or found nothing to remove)
    Confirmed, // Enter (code 13): the line is left as it is
    Ignored,   // any other code: tab, delete, characters beyond ASCII
};

// Applies the character code of one text-entered event to `line`: 8 removes the last byte,
// 13 confirms, 32 to 126 are appended as single bytes, every other code is ignored.
TypedKey applyTypedCharacter(std::string& line, std::uint32_t code);
