#include "screens/high_score_board.hpp"

#include "screens/drawing.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>

std::string rankLabel(std::size_t index, const std::string& playerName)
{
    return std::to_string(index + 1) + ". " + playerName;
}

namespace {

sf::RectangleShape makeBox(sf::Vector2f size, sf::Vector2f position)
{
    sf::RectangleShape box(size);
    box.setFillColor(boxColour);
    box.setPosition(position);
    return box;
}

} // namespace

void drawHighScores(sf::RenderTarget& target, const sf::Font& font,
                    const std::vector<HighScoreEntry>& entries)
{
    // Each object is drawn as soon as it is set up, so later ones lie over earlier ones.
    target.draw(makeText("Top 10 High Scores", font, 30, sf::Color::Yellow, {85, 50}));
    target.draw(makeBox({350, 40}, {50, 100}));
    target.draw(makeBox({350, 400}, {50, 150}));
    target.draw(makeText("Name", font, 24, sf::Color::White, {85, 110}));
    target.draw(makeText("Score", font, 24, sf::Color::White, {225, 110}));

    // Nothing is cut or wrapped: a long name runs on under the score column, and rows past the
    // tenth would go on below the box at the same step.
    float y = 155;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HighScoreEntry& entry = entries[i];
        const sf::Text rowNameText =
            makeText(toDisplayString(rankLabel(i, entry.playerName)), font, 24, sf::Color::White, {60, y});
        const sf::Text rowScoreText =
            makeText(std::to_string(entry.score), font, 24, sf::Color::White, {225, y});
        target.draw(rowNameText);
        target.draw(rowScoreText);
        y += 40;
    }
}
