#include <gtest/gtest.h>

#include "application_title.h"
#include "failure_report.h"
#include "failures.h"
#include "named_row.h"

namespace swfconv {
namespace {

// Each kind is caught by its family's handlers and names itself.
TEST(FailureKindsTest, StandUnderTheirFamilies) {
    auto check = [](auto raise, const char* name, auto... parents) {
        try {
            raise();
        } catch (const Exception& failure) {
            EXPECT_STREQ(failure.KindName(), name);
            EXPECT_NE(failure.Location(), nullptr);
            EXPECT_TRUE((... && (dynamic_cast<decltype(parents)>(&failure) != nullptr))) << name;
        }
    };
    check([] { throw EFOpenError("x"); }, "EFOpenError", (const EFileStreamError*)nullptr, (const EStreamError*)nullptr);
    check([] { throw EFCreateError("x"); }, "EFCreateError", (const EFileStreamError*)nullptr, (const EStreamError*)nullptr);
    check([] { throw EReadError("x"); }, "EReadError", (const EFilerError*)nullptr, (const EStreamError*)nullptr);
    check([] { throw EWriteError("x"); }, "EWriteError", (const EFilerError*)nullptr, (const EStreamError*)nullptr);
    check([] { throw EOutOfMemory("x"); }, "EOutOfMemory", (const EHeapException*)nullptr);
    check([] { throw ECompressionError("x"); }, "ECompressionError", (const EZlibError*)nullptr);
    check([] { throw EDecompressionError("x"); }, "EDecompressionError", (const EZlibError*)nullptr);
}

TEST(FailureKindsTest, LocationIdentifiesTheRaiseSite) {
    auto raise = [](int site) -> const void* {
        try {
            if (site == 0) {
                throw EReadError("a");
            }
            throw EReadError("b");
        } catch (const Exception& failure) {
            return failure.Location();
        }
    };
    EXPECT_NE(raise(0), raise(1));
    EXPECT_EQ(raise(0), raise(0));
}

struct TReportCase : test::TNamedRow {
    const char* message;
    const char* expectedTail;
};

class FailureReportTextTest : public ::testing::TestWithParam<TReportCase> {};

TEST_P(FailureReportTextTest, FollowsTheReportFormat) {
    const EDecompressionError failure(GetParam().message);
    const std::string text = FailureReportText(failure, "SwfConv.exe");
    const std::string head = "Exception EDecompressionError in Modul SwfConv.exe bei " + FormatCodeLocation(failure.Location()) + ".\r\n";
    EXPECT_EQ(text, head + GetParam().expectedTail);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FailureReportTextTest,
    ::testing::Values(TReportCase{"GetsAFullStop", "Fehler", "Fehler.\r\n"},
                      TReportCase{"KeepsItsOwnFullStop", "Datei x kann nicht geöffnet werden. Zugriff verweigert.",
                                  "Datei x kann nicht geöffnet werden. Zugriff verweigert.\r\n"},
                      TReportCase{"EmptyStaysEmpty", "", "\r\n"}),
    ::testing::PrintToStringParamName());

TEST(FailureReportTextTest, LocationIsUpperCaseHexAsWideAsAPointer) {
    const std::string text = FormatCodeLocation(reinterpret_cast<const void*>(std::uintptr_t{0x4A2f0}));
    EXPECT_EQ(text.size(), sizeof(void*) * 2);
    EXPECT_EQ(text.substr(text.size() - 6), "04A2F0");
    EXPECT_EQ(text.find_first_not_of('0'), text.size() - 5);
}

TEST(ApplicationTitleTest, CutsAtTheFirstFullStopAndLowersTheRest) {
    EXPECT_EQ(ApplicationTitleFrom(R"(C:\Programme\SwfConv.exe)", kWindowsPathRules), "Swfconv");
    EXPECT_EQ(ApplicationTitleFrom(R"(C:\Tools\MyTool.exe)", kWindowsPathRules), "Mytool");
    EXPECT_EQ(ApplicationTitleFrom(R"(D:my.tool.v2.exe)", kWindowsPathRules), "my");
    EXPECT_EQ(ApplicationTitleFrom("/usr/bin/swfconv", kPosixPathRules), "swfconv");
    EXPECT_EQ(ApplicationTitleFrom("/opt/SWFCONV", kPosixPathRules), "Swfconv");
}

}  // namespace
}  // namespace swfconv
