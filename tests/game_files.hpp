#pragma once

// The game's run-time files, written into the working directory by the tests that load them.

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// A copy of the shipped file `name` (e.g. "Fonts/arial.ttf") at the same relative path.
inline void copyAsset(const std::string& name)
{
    const std::filesystem::path target(name);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    // Removed first rather than copied over: the Windows build's standard library refuses to copy
    // over any file on the same drive ("File exists"), as its file identities are all 0 there.
    std::filesystem::remove(target);
    std::filesystem::copy_file(std::filesystem::path(STARQUILL_ASSETS_DIR) / name, target);
}

// A picture of one colour; its format follows the file name's extension.
inline void writePicture(const std::string& path, unsigned width, unsigned height, sf::Color colour)
{
    sf::Image picture;
    resizeImage(picture, {width, height}, colour);
    ASSERT_TRUE(picture.saveToFile(path));
}

// `path` is UTF-8, as every name in the tests is: Windows reads a plain string in its code page.
inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
}
