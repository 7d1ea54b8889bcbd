// The program whose work bench/count.py counts under callgrind, instead of timing it:
//   starquill-bench-count prepare DIR      copies the game's files into DIR and writes the lists
//                                          and stores below; run natively, before any count
//   starquill-bench-count frames SCREEN    plays frames of SCREEN (menu, play, or either one's
//                                          /prebuilt twin) in a real window until the preloaded
//                                          frame hook (frame_hook.cpp) ends the program
//   starquill-bench-count calls PATH N     one uncounted call of the hot path PATH, then N calls
//                                          through starquill_counted_call, which callgrind's
//                                          --toggle-collect counts alone
// Both counting commands run in a folder that `prepare` made.

#include "bench_support.hpp"
#include "hot_paths.hpp"

#include "content/acronyms.hpp"
#include "platform/sfml_compat.hpp"
#include "screens/main_menu.hpp"
#include "screens/play_screen.hpp"
#include "store/high_score_store.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using Call = std::function<void()>;

// Every instruction counted for a hot path runs inside this function. It is reached only through
// the pointer below, so that the compiler neither inlines nor clones it.
extern "C" [[gnu::noinline]] void starquill_counted_call(const Call* call)
{
    (*call)();
}

namespace {

void (*volatile countedCall)(const Call*) = &starquill_counted_call;

const sf::Vector2u windowSize{800, 600};
const char* const usage = "usage: starquill-bench-count prepare DIR | frames SCREEN | calls PATH N";

fs::path listOf(int lines)
{
    return fs::path("lists") / ("acronyms-" + std::to_string(lines) + ".txt");
}

fs::path storeOf(int rows)
{
    return fs::path("stores") / std::to_string(rows);
}

void prepare(const fs::path& dir)
{
    fs::create_directories(dir);
    bench::copyAssets(STARQUILL_BENCH_ASSETS_DIR, dir);
    fs::create_directories(dir / "lists");
    for (const int lines : {100, 1'000})
        bench::writeList(dir / listOf(lines), lines);
    for (const int rows : {10, 100'000})
        bench::writeStore(dir / storeOf(rows), rows);
}

// The events are read and dropped, as a loop with nothing to answer would.
void dropEvents(sf::Window& window)
{
    while (nextEvent(window)) { }
}

void drawPrebuilt(sf::RenderWindow& window, std::initializer_list<const sf::Drawable*> objects)
{
    window.clear(sf::Color::Black);
    for (const sf::Drawable* object : objects)
        window.draw(*object);
}

// The game's own loops for the menu and the play screen, beside loops of the same shape that draw
// the same objects, built once. Returns only when a loop ended before the hook ended the program.
int playFrames(const std::string& screen)
{
    sf::RenderWindow window(videoMode(windowSize, 32), "Starquill!");
    if (screen == "menu") {
        runMainMenu(window);
    } else if (screen == "menu/prebuilt") {
        MainMenu menu;
        if (!loadMainMenu(menu, windowSize))
            return 1;
        while (window.isOpen()) {
            dropEvents(window);
            drawPrebuilt(window,
                         {&menu.menuBackgroundSprite, &menu.titleText, &menu.acronymModeText,
                          &menu.termModeText, &menu.challengeModeText, &menu.quitText});
            window.display();
        }
    } else if (screen == "play" || screen == "play/prebuilt") {
        // On the heap as in the game: sprites and texts point into it, so it must not move.
        const auto game = std::make_unique<GameState>();
        if (!loadGame(*game, windowSize, AcronymMode))
            return 1;
        if (screen == "play") {
            runPlayLoop(*game, window);
        } else {
            refreshPlayTexts(*game);
            while (window.isOpen()) {
                dropEvents(window);
                drawPrebuilt(window,
                             {&game->backgroundSprite, &game->spaceshipSprite, &game->feedbackText,
                              &game->combinedBox, &game->fullNameText, &game->userInputText, &game->timerText,
                              &game->scoreText});
                window.display();
            }
        }
    } else {
        std::cerr << "starquill-bench-count: no screen " << screen << "\n";
        return 2;
    }
    std::cerr << "starquill-bench-count: the frames of " << screen
              << " ended before the frame hook ended the program\n";
    return 1;
}

// A hot path: `call` is counted; `before` and `after` run around each call, uncounted.
struct HotPath {
    Call call;
    Call before = [] {};
    Call after = [] {};
};

// Everything a hot path works on lives here, until the program ends.
struct Workbench {
    AcronymTable loaded;
    AcronymTable table;
    std::vector<const AcronymEntry*> index;
    const AcronymEntry* picked = nullptr;
    std::unique_ptr<GameState> game;
    std::optional<bench::WorkingDirectory> inStore;
    std::unique_ptr<bench::Connection> connection;
    long long saves = 0;
};

// The store of `rows` rows, copied, becomes the working directory: every run saves into the same
// file. The folder of the copy must not be there yet (count.py removes it before every run).
void useStoreCopy(Workbench& w, int rows)
{
    const fs::path copy = fs::path("counted-saves") / std::to_string(rows);
    if (!fs::create_directories(copy))
        throw std::runtime_error(copy.string() + " is there already");
    fs::copy_file(storeOf(rows) / "highscores.db", copy / "highscores.db");
    w.inStore.emplace(copy);
}

std::optional<HotPath> hotPath(Workbench& w, const std::string& name)
{
    // The table read is kept past the call and released before the next one, as the timed loads are.
    const auto load = [&w](std::function<AcronymTable()> read) {
        return HotPath{[&w, read] { w.loaded = read(); }, [&w] { w.loaded = AcronymTable(); }};
    };
    for (const std::string size : {"1000", "shipped"}) {
        const std::string path = size == "shipped" ? "acronyms.txt" : listOf(std::stoi(size)).string();
        if (name == "list/loadAcronyms/" + size)
            return load([path] { return loadAcronyms(path); });
        if (name == "list/readLinesIntoTable/" + size)
            return load([path] { return bench::readLinesIntoTable(path); });
        if (name == "list/piecesIntoTable/" + size)
            return load([path] { return bench::piecesIntoTable(path); });
    }

    if (name == "pick/pickRandomEntry/100" || name == "pick/indexedPick/100") {
        w.table = loadAcronyms(listOf(100).string());
        w.index = bench::indexOf(w.table);
        std::srand(1);
        if (name == "pick/pickRandomEntry/100")
            return HotPath{[&w] { w.picked = &pickRandomEntry(w.table); }};
        return HotPath{[&w] { w.picked = bench::indexedPick(w.index); }};
    }

    if (name == "answer/hit" || name == "answer/miss") {
        w.game = std::make_unique<GameState>();
        if (!loadGame(*w.game, windowSize, AcronymMode))
            return std::nullopt;
        // loadGame seeds rand with the time; every run is to ask the same questions.
        std::srand(1);
        GameState& game = *w.game;
        const Call typeAnswer = name == "answer/hit"
            ? Call([&game] { game.userInput = game.currentEntry->first; })
            : Call([&game] { game.userInput = "NOT AN ACRONYM"; });
        return HotPath{[&game] { submitAnswer(game, windowSize); }, typeAnswer};
    }

    for (const int rows : {10, 100'000}) {
        const std::string size = std::to_string(rows);
        if (name == "store/saveHighScore/" + size) {
            useStoreCopy(w, rows);
            return HotPath{[&w] { saveHighScore(bench::benchName(w.saves), 1200); }, [] {},
                           [&w] {
                               const bench::Connection db("highscores.db");
                               bench::removeLastRow(db.get());
                               ++w.saves;
                           }};
        }
        if (name == "store/saveOpenConnection/" + size) {
            useStoreCopy(w, rows);
            w.connection = std::make_unique<bench::Connection>("highscores.db");
            return HotPath{
                [&w] {
                    if (!bench::saveOnConnection(w.connection->get(), bench::benchName(w.saves), 1200))
                        throw std::runtime_error(sqlite3_errmsg(w.connection->get()));
                },
                [] {},
                [&w] {
                    bench::removeLastRow(w.connection->get());
                    ++w.saves;
                }};
        }
    }
    return std::nullopt;
}

int callHotPath(const std::string& name, long count)
{
    Workbench w;
    const std::optional<HotPath> path = hotPath(w, name);
    if (!path) {
        std::cerr << "starquill-bench-count: no hot path " << name << " here\n";
        return 2;
    }
    // The first call fills what later ones find ready (the font's and the allocator's caches).
    path->before();
    path->call();
    path->after();
    for (long i = 0; i < count; ++i) {
        path->before();
        countedCall(&path->call);
        path->after();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "prepare") {
            prepare(args[1]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "frames")
            return playFrames(args[1]);
        if (args.size() == 3 && args[0] == "calls")
            return callHotPath(args[1], std::stol(args[2]));
    } catch (const std::exception& error) {
        std::cerr << "starquill-bench-count: " << error.what() << std::endl;
        return 1;
    }
    std::cerr << usage << "\n";
    return 2;
}
