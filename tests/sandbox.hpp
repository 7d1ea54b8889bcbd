#pragma once

// Helpers for the tests and the benchmarks, which touch files of the working directory: a fresh,
// empty one for their lifetime, and the standard streams captured as text.

#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

// Makes a new empty directory under the system's temporary folder the working directory, and on
// destruction goes back to the former one and removes the new one with everything in it. Throws
// when there is none to be made: going on in the former directory would write into it. The name
// is drawn at random until one is free, as the tests of one program run side by side; only the
// user may enter it.
class TempWorkingDirectory {
public:
    explicit TempWorkingDirectory(const std::string& namePrefix = "starquill-test")
        : formerDirectory_(std::filesystem::current_path())
    {
        std::random_device seed;
        std::mt19937_64 draw(seed());
        for (int attempt = 0; attempt < 100 && directory_.empty(); ++attempt) {
            std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / (namePrefix + "-" + std::to_string(draw()));
            if (std::filesystem::create_directory(candidate))
                directory_ = candidate;
        }
        if (directory_.empty())
            throw std::runtime_error("cannot make a temporary directory");
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all);
        std::filesystem::current_path(directory_);
    }
    ~TempWorkingDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(formerDirectory_, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }
    TempWorkingDirectory(const TempWorkingDirectory&) = delete;
    TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return directory_; }

private:
    std::filesystem::path formerDirectory_;
    std::filesystem::path directory_;
};

// Sends std::cout and std::cerr into strings until destroyed.
class CapturedStreams {
public:
    CapturedStreams() : formerOut_(std::cout.rdbuf(out_.rdbuf())), formerErr_(std::cerr.rdbuf(err_.rdbuf()))
    {
    }
    ~CapturedStreams()
    {
        std::cout.rdbuf(formerOut_);
        std::cerr.rdbuf(formerErr_);
    }
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }
    void clear()
    {
        out_.str({});
        err_.str({});
    }

private:
    // Declared before the saved buffers, which are taken from them in the constructor.
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* formerOut_;
    std::streambuf* formerErr_;
};
