// What the systems whose files are on a disk (POSIX and Windows) do alike, where the browser
// differs (system_web.cpp).

#include "platform/system.hpp"

std::string databaseJournalMode()
{
    return {};
}

void keepPlayerDatabase() { }

unsigned frameRateLimit()
{
    return 60;
}

void markStartStep(const char*) { }
