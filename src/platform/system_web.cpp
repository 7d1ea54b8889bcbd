// What differs in the browser, whose files live in memory and are kept in its storage by the page
// (system_disk.cpp holds the same for the systems with a disk); the rest of POSIX is
// system_posix.cpp's, as Emscripten gives it.

#include "platform/system.hpp"

#include <emscripten.h>

namespace {

// The page copies the player's folder to the browser's storage (Module.keepPlayerFolder, which
// settles once it is stored, or at once when this tab keeps nothing).
EM_ASYNC_JS(void, waitForPlayerFolderKept, (), {
    if (Module.keepPlayerFolder)
        await Module.keepPlayerFolder();
});

EM_JS(void, markInTimeline, (const char* name), { performance.mark("starquill-" + UTF8ToString(name)); });

} // namespace

std::string databaseJournalMode()
{
    return "MEMORY";
}

void keepPlayerDatabase()
{
    waitForPlayerFolderKept();
}

unsigned frameRateLimit()
{
    return 0;
}

void markStartStep(const char* name)
{
    markInTimeline(name);
}

// The page's canvas is the window, there whenever the program runs.
bool canOpenDisplay()
{
    return true;
}

std::string noDisplayMessage()
{
    return "no display can be opened";
}
