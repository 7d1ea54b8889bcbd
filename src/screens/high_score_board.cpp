#include "screens/high_score_board.hpp"

// Placeholder until the board lands.
std::string rankLabel(std::size_t, const std::string& playerName) { return playerName; }
void drawHighScores(sf::RenderTarget&, const sf::Font&, const std::vector<HighScoreEntry>&) {}
