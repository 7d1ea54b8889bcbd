#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One row of the high-score board.
struct HighScoreEntry {
    std::string playerName;
    std::int32_t score = 0;
};

// Every operation opens "highscores.db" in the working directory, does its work and closes it again.

// Creates the file and its HighScores table when they are missing; reports on stdout/stderr.
void initHighScoreStore();

// Stores one row unless the same name already holds the same score.
void saveHighScore(const std::string& name, std::int32_t score);

// The ten best rows, best first; an empty list when nothing can be read.
std::vector<HighScoreEntry> getTopScores();
