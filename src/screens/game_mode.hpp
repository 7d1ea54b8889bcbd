#pragma once

#include <cstdint>

// The play modes, numbered as the main menu offers them.
enum GameMode : std::int32_t {
    AcronymMode = 1,   // full name shown, acronym typed, slow fall
    TermMode = 2,      // acronym shown, full name typed, no fall
    ChallengeMode = 3, // as AcronymMode, with a faster fall
};
