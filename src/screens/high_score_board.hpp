#pragma once

#include "store/high_score_store.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>

#include <cstddef>
#include <string>
#include <vector>

// The label of row `index` (from 0): its rank, a full stop, a space and the name as stored.
std::string rankLabel(std::size_t index, const std::string& playerName);

// Draws the titled, boxed board with one row per entry, in list order. Neither clears nor displays.
void drawHighScores(sf::RenderTarget& target, const sf::Font& font,
                    const std::vector<HighScoreEntry>& entries);
