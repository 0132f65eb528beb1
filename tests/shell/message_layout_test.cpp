// How wide the message window lays out its text, whichever desktop measures it.
#include <gtest/gtest.h>

#include "message_layout.h"
#include "named_row.h"

namespace swfconv {
namespace {

using test::PrintTo;

// The first two widths describe the text, the next three are the limits set for the line, and the
// last is the result expected from them.
struct TWidthCase {
    const char* name;
    int natural, longestWord;
    int narrowest, preferred, widest;
    int width;
};

class MessageTextWidthTest : public ::testing::TestWithParam<TWidthCase> {};

TEST_P(MessageTextWidthTest, GivesTheLineWidth) {
    const TWidthCase& row = GetParam();
    // Five ints in a row: two of them swapped would still compile, so keep this order in step with
    // the function's.
    EXPECT_EQ(MessageTextWidth(row.natural, row.longestWord, row.narrowest, row.preferred, row.widest), row.width);
}

// The rows agree with one order of limits. The preferred width, or the longest word if wider, caps
// the natural width; the narrowest line raises it; the widest cuts it; one pixel is the floor. So
// 1500 with a word of 600 gives 600, and 3000 with a word of 1800 is cut to 682.
const TWidthCase kWidthRows[] = {
    {.name = "ShortTextGetsTheNarrowestLine",
     .natural = 150,
     .longestWord = 60,
     .narrowest = 200,
     .preferred = 480,
     .widest = 682,
     .width = 200},
    {.name = "TextThatFitsStaysOnOneLine",
     .natural = 400,
     .longestWord = 90,
     .narrowest = 200,
     .preferred = 480,
     .widest = 682,
     .width = 400},
    {.name = "LongTextWrapsAtThePreferredWidth",
     .natural = 1500,
     .longestWord = 100,
     .narrowest = 200,
     .preferred = 480,
     .widest = 682,
     .width = 480},
    {.name = "WordLongerThanThePreferredWidthWidensTheLines",
     .natural = 1500,
     .longestWord = 600,
     .narrowest = 200,
     .preferred = 480,
     .widest = 682,
     .width = 600},
    {.name = "WordWiderThanTheWindowAllowsIsBrokenAtItsEdge",
     .natural = 3000,
     .longestWord = 1800,
     .narrowest = 200,
     .preferred = 480,
     .widest = 682,
     .width = 682},
    {.name = "WindowNarrowerThanTheNarrowestLineWins",
     .natural = 150,
     .longestWord = 60,
     .narrowest = 200,
     .preferred = 480,
     .widest = 120,
     .width = 120},
    {.name = "NoRoomAtAllStillLeavesOnePixel",
     .natural = 150,
     .longestWord = 60,
     .narrowest = 0,
     .preferred = 480,
     .widest = -40,
     .width = 1},
};

// A row's printed text becomes part of its test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MessageTextWidthTest, ::testing::ValuesIn(kWidthRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv
