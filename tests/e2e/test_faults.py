"""What players do to the game's files and window, and what the game does then: it keeps working,
says what went wrong in its own words, and loses no stored score."""

import os
import random
import sqlite3
import unittest

from harness import PROGRAM, GameTestCase, count_pixels, file_bytes, is_white, score_rows, skip_under_wine, wait_for
from screens import (ONE_QUESTION, answer, board_shown, choose_mode, enter_name, menu_shown,
                     miss_until_game_over, name_prompt_shown, play_shown, play_term_game_to_board)



def first_row_shown(picture):
    """The board's first row holds a name."""
    return board_shown(picture) and count_pixels(picture, (60, 155, 215, 185), is_white) > 50


def board_empty(picture):
    return board_shown(picture) and count_pixels(picture, (60, 155, 390, 545), is_white) < 5


def db_path(workdir):
    return os.path.join(workdir, "highscores.db")


class NoDisplayTest(GameTestCase):
    def test_without_a_display_the_game_says_so_and_writes_nothing(self):
        skip_under_wine("Wine itself opens the display before the program starts")
        workdir = self.workdir(acronyms=ONE_QUESTION)
        self.assertRefusedWithoutDisplay([PROGRAM], workdir, workdir)
        # An X server that is named but cannot be reached is no display either.
        self.assertRefusedWithoutDisplay([PROGRAM], workdir, workdir, {"DISPLAY": ":999"})


class StoreFaultTest(GameTestCase):
    def play_a_cycle_on_a_broken_store(self, workdir, what, read_only=False):
        """A whole game to an empty board and "n"; returns the game, ended with status 0."""
        game = self.start_game(workdir, read_only=read_only)
        play_term_game_to_board(game, "Ann")
        game.wait_picture(f"board-of-{what}", board_empty)
        game.type("n")
        self.assertEnds(game, 0)
        return game

    def test_a_folder_where_the_database_should_be(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        os.mkdir(db_path(workdir))
        game = self.play_a_cycle_on_a_broken_store(workdir, "a-folder")
        errors = game.program_errors()
        self.assertTrue(errors[0].startswith("Can't open database: "), errors[:3])
        self.assertTrue(any(e.startswith("Error inserting score into database: ") for e in errors))
        self.assertTrue(any(e.startswith("Error querying top scores: ") for e in errors))
        self.assertNotIn("Table created successfully", game.stdout())
        self.assertEqual(os.listdir(db_path(workdir)), [])

    def test_a_folder_the_game_cannot_write_to(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        before = sorted(os.listdir(workdir))
        game = self.play_a_cycle_on_a_broken_store(workdir, "read-only", read_only=True)
        errors = game.program_errors()
        self.assertTrue(errors[0].startswith("Can't open database: "), errors[:3])
        self.assertTrue(any(e.startswith("Error inserting score into database: ") for e in errors))
        self.assertTrue(any(e.startswith("Error querying top scores: ") for e in errors))
        self.assertEqual(game.stdout().count("Opened database successfully"), 0)
        self.assertEqual(sorted(os.listdir(workdir)), before)

    def test_a_file_that_is_no_database_is_left_as_it_was(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        garbage = b"These are a player's notes, not a database.\n" * 200
        with open(db_path(workdir), "wb") as f:
            f.write(garbage)
        game = self.play_a_cycle_on_a_broken_store(workdir, "no-database")
        errors = game.program_errors()
        self.assertTrue(errors[0].startswith("SQL error: "), errors[:3])
        self.assertTrue(any(e.startswith("Error inserting score into database: ") for e in errors))
        self.assertEqual(file_bytes(db_path(workdir)), garbage)

    def test_a_high_score_table_of_other_columns_is_left_as_it_was(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        with sqlite3.connect(db_path(workdir)) as db:
            db.execute("CREATE TABLE HighScores (who TEXT, points REAL)")
            db.execute("INSERT INTO HighScores VALUES ('Old', 1.5)")
        game = self.play_a_cycle_on_a_broken_store(workdir, "other-columns")
        self.assertIn("Table created successfully", game.stdout())
        self.assertTrue(any(e.startswith("Error inserting score into database: ")
                            for e in game.program_errors()))
        with sqlite3.connect(db_path(workdir)) as db:
            self.assertEqual(db.execute("SELECT * FROM HighScores").fetchall(), [("Old", 1.5)])

    def test_a_database_locked_while_the_score_is_saved(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 2)
        miss_until_game_over(game)
        game.type("Locked")
        other = sqlite3.connect(db_path(workdir), isolation_level=None)
        other.execute("BEGIN EXCLUSIVE")
        game.key("Return")
        # The lock is let go only once the save waits for it, well within the save's 2 seconds.
        wait_for(lambda: game.waits_with_open(db_path(workdir)), what="the save to wait for the lock",
                 interval=0.01)
        other.execute("COMMIT")
        other.close()
        game.wait_picture("board-after-lock", first_row_shown)
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Locked", -1200)])
        self.assertFalse(any(e.startswith("Error inserting") for e in game.program_errors()))

    def test_a_database_locked_while_the_board_is_shown(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        play_term_game_to_board(game, "Dee")
        game.wait_picture("board-before-lock", first_row_shown)
        other = sqlite3.connect(db_path(workdir), isolation_level=None)
        other.execute("BEGIN EXCLUSIVE")
        game.wait_picture("board-while-locked", board_empty)
        other.execute("COMMIT")
        other.close()
        game.wait_picture("board-after-unlock", first_row_shown)
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Dee", -1200)])

    def test_two_copies_playing_in_one_folder_both_keep_their_scores(self):
        skip_under_wine("with no window manager, Wine keeps the keyboard with the window it opened "
                        "last, and the test cannot hand it from one copy's window to the other's")
        workdir = self.workdir(acronyms=ONE_QUESTION)
        first = self.start_game(workdir)
        second = self.start_game(workdir)
        # The first stays on its board, reading the file every frame, while the second saves.
        for game, name in ((first, "One"), (second, "Two")):
            game.focus()
            play_term_game_to_board(game, name)
        first.focus()
        first.wait_picture("first-board-with-both",
                           lambda p: count_pixels(p, (60, 195, 215, 225), is_white) > 50)
        for game in (first, second):
            game.focus()
            game.type("n")
            self.assertEnds(game, 0)
        self.assertEqual(sorted(score_rows(workdir)), [("One", -1200), ("Two", -1200)])


class QuestionListFaultTest(GameTestCase):
    def start_with_list(self, data):
        workdir = self.workdir(acronyms=data)
        game = self.start_game(workdir)
        game.wait_picture("menu", menu_shown)
        game.type("1")
        return workdir, game

    def test_random_bytes_either_play_or_end_with_the_message(self):
        rng = random.Random(7)
        for size in (16, 4096, 65536):
            with self.subTest(size=size):
                _, game = self.start_with_list(bytes(rng.randrange(256) for _ in range(size)))
                wait_for(lambda: not game.running() or play_shown(game.screenshot(f"random-list-{size}")),
                         what="the game or its end")
                if game.running():
                    answer(game, "x")
                    game.request_close()
                    self.assertEnds(game, 0)
                else:
                    self.assertEqual(game.wait_exit(), 255)
                    self.assertIn("Error: No acronyms loaded from acronyms.txt", game.program_errors())

    def test_a_list_of_200000_lines_plays(self):
        lines = "".join(f"A{i},Acronym number {i}\n" for i in range(200000))
        workdir, game = self.start_with_list(lines)
        game.wait_picture("long-list", play_shown)
        answer(game, "nothing")
        game.request_close()
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])

    def test_a_line_of_a_megabyte_plays(self):
        huge = "BIG," + "Very " * (1 << 18) + "Long\n"
        workdir, game = self.start_with_list(huge)
        game.wait_picture("megabyte-line", play_shown)
        answer(game, "big")
        game.wait_picture("megabyte-line-hit", play_shown)
        game.request_close()
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])

    def test_a_list_replaced_between_two_games_asks_from_the_new_list(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 1)
        answer(game, "cpu")  # a hit from the first list
        game.wait_picture("first-list-over", name_prompt_shown, limit=120)
        enter_name(game, "First")
        with open(os.path.join(workdir, "acronyms.txt"), "w") as f:
            f.write("GPU,Graphics Processing Unit\n")
        game.type("y")
        choose_mode(game, 1)
        answer(game, "cpu")  # no longer a question: a miss
        answer(game, "gpu")  # the new list's: a hit
        answer(game, "gpu")
        game.wait_picture("second-list-over", name_prompt_shown, limit=120)
        enter_name(game, "Second")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("First", 100), ("Second", 100)])


class WindowAndTypingFaultTest(GameTestCase):
    def test_a_hit_in_a_very_narrow_and_a_very_wide_window(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 3)
        # Narrower than the ship, then far wider than the picture: each hit sends a new ship.
        for width, height in ((40, 600), (1270, 600)):
            game.resize(width, height)
            answer(game, "cpu")
        game.resize(800, 600)
        game.wait_picture("resized-over", name_prompt_shown, limit=120)
        enter_name(game, "Wide")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Wide", 200)])

    def test_a_name_of_1000_characters_is_saved_whole(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 2)
        miss_until_game_over(game)
        name = "".join(random.Random(3).choice("abcdefghijklmnopqrstuvwxyz' ;") for _ in range(1000))
        game.type(name, delay_ms=2)
        game.key("Return")
        game.wait_picture("long-name-board", board_shown)
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [(name, -1200)])

    def test_5000_characters_typed_as_an_answer_are_one_answer(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 2)
        game.type("central processing unit " * 208, delay_ms=0)  # about 5000 characters, one miss
        game.key("Return")
        miss_until_game_over(game, misses=11)
        enter_name(game, "Long")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Long", -1200)])

    def test_mashed_keys_on_every_screen_end_normally_when_told_to(self):
        rng = random.Random(11)
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)

        def mash(count, avoid="", enters=0):
            """Types `count` random printable characters, with backspaces and `enters` Enters
            among them. `avoid` keeps out the characters that would leave the screen."""
            keys = [chr(c) for c in range(32, 127) if chr(c) not in avoid]
            text = "".join(rng.choice(keys) for _ in range(count))
            chunks = [text[i:i + 250] for i in range(0, count, 250)]
            enter_after = set(rng.sample(range(len(chunks)), enters))
            for i, chunk in enumerate(chunks):
                game.type(chunk, delay_ms=2)
                game.key(*["BackSpace"] * rng.randrange(1, 8))
                if i in enter_after:
                    game.key("Return")

        game.wait_picture("menu", menu_shown)
        mash(1000, avoid="123qQ", enters=3)  # the menu takes none of it
        game.wait_picture("mash-menu", menu_shown)
        game.type("2")
        game.wait_picture("mash-play", play_shown)
        # Four answers of mashed characters: four misses, none of them the quit answer "q".
        mash(2000, avoid="qQ", enters=4)
        miss_until_game_over(game, misses=8)
        mash(1000)  # the name: every printable character, no Enter
        game.key("Return")
        game.wait_picture("mash-board", board_shown)
        mash(1000, avoid="yYnN", enters=4)  # the board takes only Y and N
        game.wait_picture("mash-board-after", board_shown)
        game.type("n")
        self.assertEnds(game, 0)
        rows = score_rows(workdir)
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][1], -1200)

if __name__ == "__main__":
    unittest.main()
