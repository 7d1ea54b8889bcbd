// Loaded with LD_PRELOAD into a program whose frames are counted under callgrind (bench/count.py):
// - Ends the program with _exit(0) right after frame STARQUILL_LAST_FRAME has been handed to the
//   X server. A frame ends in glXSwapBuffers where SFML calls it directly (SFML 2.5); where SFML
//   loads GLX through glad (2.6 and 3) that call never comes here, and the software driver's
//   XShmPutImage or XPutImage of the finished picture marks the frame's end instead. A put inside
//   a swap is part of that swap's frame.
// - Makes the monotonic clock, which SFML's clocks read, advance by 17 ms at every frame's end and
//   stand still within a frame: every run then sees the same times, so the play screen counts down
//   and its ship falls alike in every run, however slowly the counting runs the program.
// - Makes time() read one fixed second, so that the game, which seeds rand with it, asks the same
//   questions in every run.
// The X and GLX types are declared by their sizes here, so the library needs none of their headers.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using GlxSwapBuffers = void (*)(void*, unsigned long);
using XPutImageCall = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
using XShmPutImageCall = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned,
                                 int);
using ClockGettime = int (*)(clockid_t, timespec*);

constexpr std::int64_t frameNanoseconds = 17'000'000;
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr time_t fixedTime = 1'800'000'000;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long lastFrame()
{
    static const long last = [] {
        const char* value = std::getenv("STARQUILL_LAST_FRAME");
        return value != nullptr ? std::atol(value) : 0L;
    }();
    return last;
}

long framesShown = 0;
bool inSwap = false;

void frameShown()
{
    ++framesShown;
    if (framesShown == lastFrame())
        _exit(0);
}

} // namespace

extern "C" {

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static const auto swap = next<GlxSwapBuffers>("glXSwapBuffers");
    inSwap = true;
    swap(display, drawable);
    inSwap = false;
    frameShown();
}

int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int destX,
              int destY, unsigned width, unsigned height)
{
    static const auto put = next<XPutImageCall>("XPutImage");
    const int result = put(display, drawable, gc, image, srcX, srcY, destX, destY, width, height);
    if (!inSwap)
        frameShown();
    return result;
}

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int destX,
                 int destY, unsigned width, unsigned height, int sendEvent)
{
    static const auto put = next<XShmPutImageCall>("XShmPutImage");
    const int result = put(display, drawable, gc, image, srcX, srcY, destX, destY, width, height, sendEvent);
    if (!inSwap)
        frameShown();
    return result;
}

// The real clock's whole second at the first reading, then 17 ms more for every frame shown.
int clock_gettime(clockid_t clock, timespec* time) noexcept
{
    static const auto realClock = next<ClockGettime>("clock_gettime");
    if (clock != CLOCK_MONOTONIC)
        return realClock(clock, time);
    static const std::int64_t start = [] {
        timespec now{};
        realClock(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond;
    }();
    const std::int64_t reading = start + framesShown * frameNanoseconds;
    time->tv_sec = static_cast<time_t>(reading / nanosecondsPerSecond);
    time->tv_nsec = static_cast<long>(reading % nanosecondsPerSecond);
    return 0;
}

time_t time(time_t* reading) noexcept
{
    if (reading != nullptr)
        *reading = fixedTime;
    return fixedTime;
}
}
