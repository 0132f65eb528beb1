// The program's title from the name of its executable, on either desktop.
#include <gtest/gtest.h>

#include "application_title.h"

namespace swfconv {
namespace {

TEST(ApplicationTitleTest, CutsAtTheFirstFullStopAndLowersTheRest) {
    EXPECT_EQ(ApplicationTitleFrom(R"(C:\Programme\SwfConv.exe)", kWindowsPathRules), "Swfconv");
    EXPECT_EQ(ApplicationTitleFrom(R"(C:\Tools\MyTool.exe)", kWindowsPathRules), "Mytool");
    EXPECT_EQ(ApplicationTitleFrom(R"(D:my.tool.v2.exe)", kWindowsPathRules), "my");
    EXPECT_EQ(ApplicationTitleFrom("/usr/bin/swfconv", kPosixPathRules), "swfconv");
    EXPECT_EQ(ApplicationTitleFrom("/opt/SWFCONV", kPosixPathRules), "Swfconv");
}

}  // namespace
}  // namespace swfconv
