/*
 * Edits the caller's line one character code at a time; since only ASCII is appended, removing one
 * byte removes one whole typed character.
 */
#include "screens/text_entry.hpp"

TypedKey applyTypedCharacter(std::string& line, std::uint32_t code)
{
    if (code == 8) {
        if (!line.empty())
            line.pop_back();
        return TypedKey::Edited;
    }
    if (code == 13)
        return TypedKey::Confirmed;
    if (code >= 32 && code <= 126) {
        line.push_back(static_cast<char>(code));
        return TypedKey::Edited;
    }
    return TypedKey::Ignored;
}
