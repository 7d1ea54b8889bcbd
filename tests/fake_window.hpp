#pragma once

#include <SFML/Window/Event.hpp>

#include <deque>
#include <initializer_list>

// Stands in for the game window in event-pass tests: a queue of pending events that a close
// empties, as a closed sf::Window delivers no more events.
struct FakeWindow {
    std::deque<sf::Event> pending;
    bool open = true;

    bool pollEvent(sf::Event& event)
    {
        if (!open || pending.empty())
            return false;
        event = pending.front();
        pending.pop_front();
        return true;
    }
    void close() { open = false; }
    bool isOpen() const { return open; }
};

inline sf::Event typed(sf::Uint32 code)
{
    sf::Event event;
    event.type = sf::Event::TextEntered;
    event.text.unicode = code;
    return event;
}

inline sf::Event closeRequest()
{
    sf::Event event;
    event.type = sf::Event::Closed;
    return event;
}

inline sf::Event keyPressed(sf::Keyboard::Key key)
{
    sf::Event event;
    event.type = sf::Event::KeyPressed;
    event.key = {key, false, false, false, false};
    return event;
}

inline FakeWindow windowWith(std::initializer_list<sf::Event> events)
{
    FakeWindow window;
    window.pending.assign(events);
    return window;
}

inline sf::Event enter()
{
    return typed(13);
}

inline sf::Event backspace()
{
    return typed(8);
}
