#include "screens/end_of_game_screen.hpp"

// Placeholder until the end-of-game screen lands.
void startEndOfGameScreen(EndOfGameScreen&, const sf::Font&) {}
EndOfGameStep applyEndOfGameEvent(EndOfGameScreen&, GameState&, bool&, const sf::Event&) { return {}; }
void drawEndOfGameScreen(sf::RenderTarget&, const EndOfGameScreen&, const GameState&) {}
void runEndOfGameScreen(GameState&, sf::RenderWindow&, bool&) {}
