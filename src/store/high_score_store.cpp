#include "store/high_score_store.hpp"

// Placeholder until the store lands.
void initHighScoreStore() {}
void saveHighScore(const std::string&, std::int32_t) {}
std::vector<HighScoreEntry> getTopScores() { return {}; }
