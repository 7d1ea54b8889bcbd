#pragma once

#include "store/high_score_store.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Stored scores as (name, score) pairs, which the tests compare and print as they are.
using Rows = std::vector<std::pair<std::string, std::int32_t>>;

inline Rows asRows(const std::vector<HighScoreEntry>& entries)
{
    Rows rows;
    for (const HighScoreEntry& entry : entries)
        rows.emplace_back(entry.playerName, entry.score);
    return rows;
}
