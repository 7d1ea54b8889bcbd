// What differs in the browser, whose files live in memory and are kept in its storage by the page
// (system_disk.cpp holds the same for the systems with a disk); the rest of POSIX is
// system_posix.cpp's, as Emscripten gives it.

#include "platform/system.hpp"

std::string databaseJournalMode()
{
    return "MEMORY";
}
