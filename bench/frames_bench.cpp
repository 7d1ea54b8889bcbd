// One frame of each screen, drawn into an 800 x 600 render texture with the game's own pictures
// and fonts, beside two floors: a bare frame (clear and display, nothing drawn) and a frame that
// draws the very same objects, built once beforehand. Also the loading that precedes a screen.

#include "bench_support.hpp"
#include "fake_window.hpp"

#include "platform/sfml_compat.hpp"
#include "screens/drawing.hpp"
#include "screens/end_of_game_screen.hpp"
#include "screens/high_score_board.hpp"
#include "screens/main_menu.hpp"
#include "screens/play_screen.hpp"
#include "store/high_score_store.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Context.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/VideoMode.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

namespace {
const sf::Vector2u windowSize{800, 600};
} // namespace

struct FrameFixtures {
    sf::RenderTexture target;
    sf::RenderWindow window;
    MainMenu menu;
    // On the heap as in the game: sprites and texts point into it, so it must not move.
    std::unique_ptr<GameState> game = std::make_unique<GameState>();
    EndOfGameScreen nameEntry;
    EndOfGameScreen board;
    // A game of its own for the judged answers, so that the frames' game stays as it was set up.
    std::unique_ptr<GameState> answering = std::make_unique<GameState>();
    std::string failure; // why the screens could not be set up; empty when they were
};

void FrameFixturesDeleter::operator()(FrameFixtures* fixtures) const
{
    delete fixtures;
}

namespace {

// Brings the screens to the state a player sees them in, through their own rules.
void setUp(FrameFixtures& f)
{
    if (!resizeRenderTexture(f.target, windowSize)) {
        f.failure = "cannot create an 800 x 600 render texture";
        return;
    }
    if (!loadMainMenu(f.menu, windowSize)) {
        f.failure = "the main menu's files did not load";
        return;
    }
    if (!loadGame(*f.game, windowSize, AcronymMode)) {
        f.failure = "the game's files did not load";
        return;
    }
    refreshPlayTexts(*f.game);
    f.game->feedbackText.setString("Hit!");
    if (!loadGame(*f.answering, windowSize, AcronymMode)) {
        f.failure = "the game's files did not load";
        return;
    }

    bool playAgain = true;
    startEndOfGameScreen(f.nameEntry, f.game->font);
    startEndOfGameScreen(f.board, f.game->font);
    for (const std::uint32_t code : {U'A', U'n', U'n'}) {
        applyEndOfGameEvent(f.nameEntry, *f.game, playAgain, typed(code));
        applyEndOfGameEvent(f.board, *f.game, playAgain, typed(code));
    }
    // Enter: the board is shown from now on. Its save is left out; the rows are already there.
    applyEndOfGameEvent(f.board, *f.game, playAgain, typed(13));
}

// Which driver draws the frames: on a machine without a graphics card, a software rasteriser.
std::string glRenderer(sf::RenderTexture& target)
{
    using GetString = const unsigned char* (*)(unsigned);
    const unsigned glRendererName = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(sf::Context::getFunction("glGetString"));
    if (!target.setActive(true) || getString == nullptr)
        return "unknown";
    const unsigned char* name = getString(glRendererName);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "unknown";
}

bool ready(benchmark::State& state, const FrameFixtures& f)
{
    if (f.failure.empty())
        return true;
    state.SkipWithError(f.failure.c_str());
    return false;
}

benchmark::Counter framesPerSecond(const benchmark::State& state)
{
    return benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A frame: the drawing, then display and wait. One frame is drawn before timing starts, so the
// glyphs are in the font's cache and the textures on the driver's side, as in any later frame.
// `dir`, when given, is the working directory meanwhile, for the screens that read the store.
void frames(benchmark::State& state, FrameFixtures& f, const std::function<void(sf::RenderTarget&)>& draw,
            const std::filesystem::path& dir)
{
    if (!ready(state, f))
        return;
    std::optional<WorkingDirectory> inDir;
    if (!dir.empty())
        inDir.emplace(dir);
    draw(f.target);
    finishFrame(f.target);
    for (auto _ : state) {
        draw(f.target);
        finishFrame(f.target);
    }
    state.counters["fps"] = framesPerSecond(state);
}

void drawPrebuilt(sf::RenderTarget& target, std::initializer_list<const sf::Drawable*> objects)
{
    target.clear(sf::Color::Black);
    for (const sf::Drawable* object : objects)
        target.draw(*object);
}

// The board's objects for `entries`, built once, as drawHighScores builds them on every call.
struct PrebuiltBoard {
    std::vector<sf::Text> texts;
    sf::RectangleShape headerBox;
    sf::RectangleShape listBox;

    PrebuiltBoard(const sf::Font& font, const std::vector<HighScoreEntry>& entries)
    {
        texts.push_back(makeText("Top 10 High Scores", font, 30, sf::Color::Yellow, {85, 50}));
        headerBox.setSize({350, 40});
        headerBox.setFillColor(boxColour);
        headerBox.setPosition({50, 100});
        listBox.setSize({350, 400});
        listBox.setFillColor(boxColour);
        listBox.setPosition({50, 150});
        texts.push_back(makeText("Name", font, 24, sf::Color::White, {85, 110}));
        texts.push_back(makeText("Score", font, 24, sf::Color::White, {225, 110}));
        float y = 155;
        for (std::size_t i = 0; i < entries.size(); ++i, y += 40) {
            texts.push_back(makeText(toDisplayString(rankLabel(i, entries[i].playerName)), font, 24,
                                     sf::Color::White, {60, y}));
            texts.push_back(makeText(std::to_string(entries[i].score), font, 24, sf::Color::White, {225, y}));
        }
    }

    void draw(sf::RenderTarget& target) const
    {
        target.draw(texts[0]);
        target.draw(headerBox);
        target.draw(listBox);
        for (std::size_t i = 1; i < texts.size(); ++i)
            target.draw(texts[i]);
    }
};

std::vector<HighScoreEntry> topScoresIn(const std::filesystem::path& dir)
{
    const WorkingDirectory inDir(dir);
    return getTopScores();
}

void registerFrame(const std::string& name, FrameFixtures& f, std::function<void(sf::RenderTarget&)> draw,
                   std::filesystem::path dir = {})
{
    auto* timed = benchmark::RegisterBenchmark(
        name.c_str(), [&f, draw, dir](benchmark::State& state) { frames(state, f, draw, dir); });
    timed->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(repeated);
}

// A load timed as one call of `load` an iteration, in milliseconds of real time.
void registerLoad(const std::string& name, FrameFixtures& f, std::function<void()> load)
{
    auto* timed = benchmark::RegisterBenchmark(name.c_str(), [&f, load](benchmark::State& state) {
        if (!ready(state, f))
            return;
        for (auto _ : state)
            load();
    });
    timed->Unit(benchmark::kMillisecond)->UseRealTime();
}

void registerLoads(FrameFixtures& f)
{
    registerLoad("load/loadGame", f, [] {
        auto game = std::make_unique<GameState>();
        benchmark::DoNotOptimize(loadGame(*game, windowSize, AcronymMode));
    });
    registerLoad("load/loadMainMenu", f, [] {
        MainMenu menu;
        benchmark::DoNotOptimize(loadMainMenu(menu, windowSize));
    });
    // The parts of a game's load, each read as loadGame reads it.
    for (const char* path : {"Textures/background.jpg", "Textures/1.png"}) {
        registerLoad(std::string("load/texture/") + path, f, [path] {
            sf::Texture texture;
            benchmark::DoNotOptimize(texture.loadFromFile(path));
        });
    }
    registerLoad("load/font/arial", f, [] {
        sf::Font font;
        benchmark::DoNotOptimize(openFont(font, "Fonts/arial.ttf"));
    });
}

// Enter on a typed answer: submitAnswer judges it and applies the hit or the miss. Typing the
// answer into the line (a string of a few bytes) is timed with it.
void registerAnswers(FrameFixtures& f)
{
    GameState& game = *f.answering;
    for (const bool right : {true, false}) {
        auto* timed = benchmark::RegisterBenchmark(
            right ? "answer/hit" : "answer/miss", [&f, &game, right](benchmark::State& state) {
                if (!ready(state, f))
                    return;
                std::srand(1);
                for (auto _ : state) {
                    game.userInput = right ? game.currentEntry->first : "NOT AN ACRONYM";
                    benchmark::DoNotOptimize(submitAnswer(game, windowSize));
                }
            });
        timed->Unit(benchmark::kNanosecond);
    }
}

} // namespace

FrameFixturesHolder registerFrameBenchmarks(const Sandbox& sandbox)
{
    FrameFixturesHolder holder(new FrameFixtures);
    FrameFixtures& f = *holder;
    setUp(f);
    benchmark::AddCustomContext("GL renderer", glRenderer(f.target));

    registerLoads(f);
    registerAnswers(f);

    registerFrame("frame/bare", f, [](sf::RenderTarget& target) { target.clear(sf::Color::Black); });
    // The same bare frame into a real window on the X server, for comparison: display() there also
    // hands the picture to the server, which a render texture never does.
    auto* bareWindow = benchmark::RegisterBenchmark("frame/bareWindow", [&f](benchmark::State& state) {
        if (!ready(state, f))
            return;
        if (!f.window.isOpen())
            f.window.create(videoMode(windowSize, 32), "Starquill! bench");
        for (auto _ : state) {
            f.window.clear(sf::Color::Black);
            finishFrame(f.window);
        }
        state.counters["fps"] = framesPerSecond(state);
    });
    bareWindow->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(repeated);

    // Parts of the frames below, to tell what each one's time goes to.
    const GameState& parts = *f.game;
    const MainMenu& menu = f.menu;
    registerFrame("frame/part/background", f,
                  [&parts](sf::RenderTarget& target) { drawPrebuilt(target, {&parts.backgroundSprite}); });
    registerFrame("frame/part/menuTexts", f, [&menu](sf::RenderTarget& target) {
        drawPrebuilt(target,
                     {&menu.titleText, &menu.acronymModeText, &menu.termModeText, &menu.challengeModeText,
                      &menu.quitText});
    });
    registerFrame("frame/part/playObjects", f, [&parts](sf::RenderTarget& target) {
        drawPrebuilt(target,
                     {&parts.spaceshipSprite, &parts.feedbackText, &parts.combinedBox, &parts.fullNameText,
                      &parts.userInputText, &parts.timerText, &parts.scoreText});
    });

    registerFrame("frame/menu", f, [&menu](sf::RenderTarget& target) { drawMainMenu(target, menu); });
    registerFrame("frame/menu/prebuilt", f, [&menu](sf::RenderTarget& target) {
        drawPrebuilt(target,
                     {&menu.menuBackgroundSprite, &menu.titleText, &menu.acronymModeText, &menu.termModeText,
                      &menu.challengeModeText, &menu.quitText});
    });

    // The play loop's frame without its event pass, through the loop's own step: the clocks'
    // rules, the three texts rewritten, the whole window redrawn. The game's clocks run, so the
    // ship falls and the countdown counts as in a game without answers.
    GameState& game = *f.game;
    registerFrame("frame/play", f, [&game](sf::RenderTarget& target) {
        applyPlayFrame(game, windowSize);
        drawPlayScreen(target, game);
    });
    registerFrame("frame/play/prebuilt", f, [&game](sf::RenderTarget& target) {
        drawPrebuilt(target,
                     {&game.backgroundSprite, &game.spaceshipSprite, &game.feedbackText, &game.combinedBox,
                      &game.fullNameText, &game.userInputText, &game.timerText, &game.scoreText});
    });

    const EndOfGameScreen& nameEntry = f.nameEntry;
    registerFrame("frame/nameEntry", f, [&nameEntry, &game](sf::RenderTarget& target) {
        drawEndOfGameScreen(target, nameEntry, game);
    });
    registerFrame("frame/nameEntry/prebuilt", f, [&nameEntry, &game](sf::RenderTarget& target) {
        drawPrebuilt(target, {&game.backgroundSprite, &nameEntry.namePromptText, &nameEntry.playerNameText});
    });

    // The board reads "highscores.db" from the working directory in every frame: a file as the
    // game makes it now, and beside it the same rows in a file made before the game indexed them.
    const EndOfGameScreen& board = f.board;
    for (const int rows : storedRowCounts) {
        const std::string size = std::to_string(rows);
        for (const bool unindexed : {false, true}) {
            const auto dir = unindexed ? sandbox.unindexedStoreDir(rows) : sandbox.storeDir(rows);
            registerFrame(
                "frame/board/" + size + (unindexed ? "/withoutScoreIndex" : ""), f,
                [&board, &game](sf::RenderTarget& target) { drawEndOfGameScreen(target, board, game); }, dir);
        }
    }
    for (const int rows : {storedRowCounts.front(), storedRowCounts.back()}) {
        const std::string size = std::to_string(rows);
        const std::vector<HighScoreEntry> entries = topScoresIn(sandbox.storeDir(rows));
        // The store's part taken out: the same list every frame, the board's objects built anew.
        registerFrame("frame/board/" + size + "/listGiven", f,
                      [&board, &game, entries](sf::RenderTarget& target) {
                          target.clear(sf::Color::Black);
                          target.draw(game.backgroundSprite);
                          drawHighScores(target, game.font, entries);
                          target.draw(board.replayText);
                      });
        auto prebuilt = std::make_shared<const PrebuiltBoard>(game.font, entries);
        if (rows == storedRowCounts.front())
            registerFrame("frame/part/boardObjects", f, [&board, prebuilt](sf::RenderTarget& target) {
                target.clear(sf::Color::Black);
                prebuilt->draw(target);
                target.draw(board.replayText);
            });
        registerFrame("frame/board/" + size + "/prebuilt", f,
                      [&board, &game, prebuilt](sf::RenderTarget& target) {
                          target.clear(sf::Color::Black);
                          target.draw(game.backgroundSprite);
                          prebuilt->draw(target);
                          target.draw(board.replayText);
                      });
    }
    return holder;
}

} // namespace bench
