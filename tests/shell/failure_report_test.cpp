// The failure report's text, whichever desktop shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "failure_report.h"
#include "failures.h"
#include "named_row.h"

namespace swfconv {
namespace {

using test::PrintTo;

struct TReportCase {
    const char* name;
    const char* message;
    const char* expectedTail;
};

class FailureReportTextTest : public ::testing::TestWithParam<TReportCase> {};

TEST_P(FailureReportTextTest, FollowsTheReportFormat) {
    const EDecompressionError failure(GetParam().message);
    const std::string text = FailureReportText(failure, "SwfConv.exe");
    // Built from the failure's own location, as the address differs from build to build and cannot
    // stand in the rows.
    const std::string head =
        "Exception EDecompressionError in Modul SwfConv.exe bei " + FormatCodeLocation(failure.Location()) + ".\r\n";
    EXPECT_EQ(text, head + GetParam().expectedTail);
}

// The full stop is added only where the message lacks one: "Fehler" gains it, "verweigert." does
// not get a second, and an empty message gives a bare line end.
const TReportCase kReportRows[] = {
    {.name = "GetsAFullStop", .message = "Fehler", .expectedTail = "Fehler.\r\n"},
    {.name = "KeepsItsOwnFullStop",
     .message = "Datei x kann nicht geöffnet werden. Zugriff verweigert.",
     .expectedTail = "Datei x kann nicht geöffnet werden. Zugriff verweigert.\r\n"},
    {.name = "EmptyStaysEmpty", .message = "", .expectedTail = "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Messages, FailureReportTextTest, ::testing::ValuesIn(kReportRows),
                         ::testing::PrintToStringParamName());

TEST(FailureReportTextTest, LocationIsUpperCaseHexAsWideAsAPointer) {
    // Five significant digits, so with 8-byte pointers the text is 16 characters: eleven zeros,
    // then 4A2F0. The last six therefore begin with a zero, and the first other digit stands at 16
    // - 5 = 11.
    const std::string text = FormatCodeLocation(reinterpret_cast<const void*>(std::uintptr_t{0x4A2f0}));
    EXPECT_EQ(text.size(), sizeof(void*) * 2);
    EXPECT_EQ(text.substr(text.size() - 6), "04A2F0");
    EXPECT_EQ(text.find_first_not_of('0'), text.size() - 5);
}

}  // namespace
}  // namespace swfconv
