"""What the screens look like from outside: tests on screenshots, and the moves a player makes."""

from harness import count_pixels, is_white, is_yellow

# A question list of one entry, so that every answer's outcome is known beforehand.
ONE_QUESTION = "CPU,Central Processing Unit\n"

# What every start writes to standard output when the database is in order.
DATABASE_LINES = "Opened database successfully\nTable created successfully\n"


def menu_shown(picture):
    """The main menu's yellow title."""
    return count_pixels(picture, (200, 100, 500, 160), is_yellow) > 200


def play_shown(picture):
    """The play screen's "Time:" in the top-left corner."""
    return count_pixels(picture, (50, 10, 150, 40), is_white) > 40


def name_prompt_shown(picture):
    """The end-of-game screen's "Enter your name:" without the play screen's HUD."""
    return count_pixels(picture, (200, 200, 420, 232), is_white) > 100 and not play_shown(picture)


def board_shown(picture):
    """The yellow "Top 10 High Scores" and the white "Play again? (Y/N)"."""
    return (count_pixels(picture, (85, 50, 400, 85), is_yellow) > 200
            and count_pixels(picture, (500, 340, 720, 370), is_white) > 100)


def list_window_shown(picture):
    """The list window's yellow title at its top left."""
    return count_pixels(picture, (30, 20, 430, 60), is_yellow) > 200


def board_rows(picture):
    """How many rows the board shows, each row's name standing white in its place."""
    rows = 0
    while rows < 10 and count_pixels(picture, (60, 155 + 40 * rows, 215, 185 + 40 * rows), is_white) > 50:
        rows += 1
    return rows


def choose_mode(game, mode):
    """From the menu, starts a game of `mode` (1, 2 or 3) and waits for its first frame."""
    game.wait_picture("menu", menu_shown)
    game.type(str(mode))
    return game.wait_picture(f"play-mode-{mode}", play_shown)


def answer(game, text):
    """Types an answer and confirms it with Enter, as the game's driver types (the desktop's or the
    browser's)."""
    game.answer(text)


def miss_until_game_over(game, misses=12):
    """In Term Mode a 100-pixel ship starts at the top and every miss pushes it 45 pixels down:
    the twelfth miss brings its bottom edge past the window's."""
    for _ in range(misses):
        answer(game, "x")
    return game.wait_picture("name-prompt", name_prompt_shown)


def enter_name(game, name):
    if name:
        game.type(name)
    game.key("Return")
    return game.wait_picture("board", board_shown)


def play_term_game_to_board(game, name):
    """From the menu: a Term Mode game of twelve misses (-1200), then `name` saved and the board."""
    choose_mode(game, 2)
    miss_until_game_over(game)
    return enter_name(game, name)
