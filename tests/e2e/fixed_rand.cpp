// Loaded into the game with LD_PRELOAD, makes its draws known beforehand: rand() returns
// STARQUILL_RAND (0 when unset) every time, and srand() changes nothing. drawn_question, run with
// the same library, then tells which question the game shows.

#include <cstdlib>

extern "C" {

int rand(void)
{
    const char* value = std::getenv("STARQUILL_RAND");
    return value ? std::atoi(value) : 0;
}

void srand(unsigned) { }
}
