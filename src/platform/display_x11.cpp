// Whether the game's window can be opened, on the systems whose windows are X11's (the desktop
// POSIX systems; the browser's canvas and Windows' desktop are always there: system_web.cpp,
// system_windows.cpp).

#include "platform/system.hpp"

#include <X11/Xlib.h>

bool canOpenDisplay()
{
    // The same call as SFML's own, so that the answer is the one SFML would meet.
    Display* const display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

std::string noDisplayMessage()
{
    return "no display can be opened: start it from a desktop session, set DISPLAY to the X display "
           "to use, or run it under xvfb-run for one of its own";
}
