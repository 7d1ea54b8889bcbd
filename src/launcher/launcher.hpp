#pragma once

#include "platform/system.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The Windows launcher's rules: the game reads its questions, pictures and fonts from its working
// folder and keeps its scores there, while an installed copy lives in a folder of programs. So the
// Start menu starts the launcher, which lays out the player's own folder and starts the game there.

// What the launcher was asked to do: play, or first make a deck the player's list.
struct LaunchRequest {
    std::optional<std::string> deck;
    std::string error; // why the arguments were refused; empty when they were not
};

// Reads the arguments after the program's name: none, or --deck NAME.
LaunchRequest readLaunchArguments(const std::vector<std::string>& arguments);

// Lays out `player` for a game installed in `installed`: the folder is made when missing, the
// installed Textures/ and Fonts/ are copied in wherever a file is missing or differs (so an upgrade
// brings its pictures along; other files there stay), and acronyms.txt is copied in only when the
// player has none: later starts and upgrades never write over the player's list or highscores.db.
Failure preparePlayerFolder(const std::filesystem::path& installed, const std::filesystem::path& player);
