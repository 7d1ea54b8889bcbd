/*
 * Checks that rankLabel turns a row index counted from 0 into a rank counted from 1, so index 9
 * gives "10. ", and adds the name without trimming or replacing it.
 */
#include "screens/high_score_board.hpp"

#include <gtest/gtest.h>

#include <cstddef>

TEST(HighScoreBoard, TheRankLabelIsTheRankAFullStopABlankAndTheNameAsStored)
{
    struct Case {
        std::size_t index;
        const char* name;
        const char* label;
    };
    // clang-format off
    const Case cases[] = {
        {0, "Ann", "1. Ann"},
        {9, "Zed", "10. Zed"},
        {0, " Ann ", "1.  Ann "},
        {2, "", "3. "},
        {0, "O'Brien", "1. O'Brien"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(rankLabel(c.index, c.name), c.label) << "row " << c.index << " name '" << c.name << "'";
}
