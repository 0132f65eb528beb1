// How wide the message window lays out its text, whichever desktop measures it.
#include <gtest/gtest.h>

#include "message_layout.h"
#include "named_row.h"

namespace swfconv {
namespace {

struct TWidthCase : test::TNamedRow {
    int natural, longestWord;
    int narrowest, preferred, widest;
    int width;
};

class MessageTextWidthTest : public ::testing::TestWithParam<TWidthCase> {};

TEST_P(MessageTextWidthTest, GivesTheLineWidth) {
    const TWidthCase& row = GetParam();
    EXPECT_EQ(MessageTextWidth(row.natural, row.longestWord, row.narrowest, row.preferred, row.widest), row.width);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MessageTextWidthTest,
    ::testing::Values(TWidthCase{"ShortTextGetsTheNarrowestLine", 150, 60, 200, 480, 682, 200},
                      TWidthCase{"TextThatFitsStaysOnOneLine", 400, 90, 200, 480, 682, 400},
                      TWidthCase{"LongTextWrapsAtThePreferredWidth", 1500, 100, 200, 480, 682, 480},
                      TWidthCase{"WordLongerThanThePreferredWidthWidensTheLines", 1500, 600, 200, 480, 682, 600},
                      TWidthCase{"WordWiderThanTheWindowAllowsIsBrokenAtItsEdge", 3000, 1800, 200, 480, 682, 682},
                      TWidthCase{"WindowNarrowerThanTheNarrowestLineWins", 150, 60, 200, 480, 120, 120},
                      TWidthCase{"NoRoomAtAllStillLeavesOnePixel", 150, 60, 0, 480, -40, 1}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv
