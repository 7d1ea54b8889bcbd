#pragma once

#include "platform/sfml_compat.hpp"

#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>

// Stands in for the game window in event-pass tests: a queue of pending events that a close
// empties, as a closed sf::Window delivers no more events.
struct FakeWindow {
    std::deque<sf::Event> pending;
    bool open = true;

    void close() { open = false; }
    bool isOpen() const { return open; }
};

// The screens' event passes take the next event of a window through nextEvent, this one's too.
inline std::optional<sf::Event> nextEvent(FakeWindow& window)
{
    if (!window.open || window.pending.empty())
        return std::nullopt;
    const sf::Event event = window.pending.front();
    window.pending.pop_front();
    return event;
}

inline sf::Event typed(std::uint32_t code)
{
    return textEnteredEvent(code);
}

inline sf::Event closeRequest()
{
    return closeRequestEvent();
}

inline sf::Event keyPressed(sf::Keyboard::Key key)
{
    return keyPressedEvent(key);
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
