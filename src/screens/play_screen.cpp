#include "screens/play_screen.hpp"

// Placeholder until the play screen lands: a chosen mode ends the cycle.
bool loadGame(GameState& state, sf::Vector2u, GameMode mode) { state.mode = mode; return true; }
AnswerOutcome submitAnswer(GameState&, sf::Vector2u) { return AnswerOutcome::Miss; }
bool applyPlayEvent(GameState&, const sf::Event&, sf::Vector2u) { return false; }
bool applyCountdown(GameState&, float) { return false; }
bool applyFall(GameState&, float) { return false; }
void applyGameOverTest(GameState&, sf::Vector2u) {}
void refreshPlayTexts(GameState&) {}
void drawPlayScreen(sf::RenderTarget&, const GameState&) {}
void runPlayLoop(GameState&, sf::RenderWindow& window) { window.close(); }
