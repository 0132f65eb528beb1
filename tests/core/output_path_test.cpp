#include <gtest/gtest.h>

#include "conversion_run.h"
#include "named_row.h"
#include "output_path.h"

namespace swfconv {
namespace {

struct TPathCase : test::TNamedRow {
    const TPathRules* rules;
    const char* path;
    const char* suffix;
    const char* expected;
};

class BuildOutputPathTest : public ::testing::TestWithParam<TPathCase> {};

TEST_P(BuildOutputPathTest, PutsTheSuffixBeforeTheExtension) {
    const TPathCase& c = GetParam();
    EXPECT_EQ(BuildOutputPath(c.path, c.suffix, *c.rules), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BuildOutputPathTest,
    ::testing::Values(
        TPathCase{"Plain", &kWindowsPathRules, R"(C:\movies\intro.swf)", "_comp", R"(C:\movies\intro_comp.swf)"},
        TPathCase{"KeepsCase", &kWindowsPathRules, R"(C:\movies\INTRO.SWF)", "_comp", R"(C:\movies\INTRO_comp.SWF)"},
        TPathCase{"NoExtension", &kWindowsPathRules, R"(C:\movies\intro)", "_comp", R"(C:\movies\intro_comp)"},
        TPathCase{"DotInFolder", &kWindowsPathRules, R"(C:\my.files\intro)", "_comp", R"(C:\my.files\intro_comp)"},
        TPathCase{"TwoDots", &kWindowsPathRules, R"(C:\movies\a.b.swf)", "_comp", R"(C:\movies\a.b_comp.swf)"},
        TPathCase{"TrailingDot", &kWindowsPathRules, R"(C:\movies\intro.)", "_comp", R"(C:\movies\intro_comp.)"},
        TPathCase{"AlreadySuffixed", &kWindowsPathRules, R"(C:\movies\intro_comp.swf)", "_decomp",
                  R"(C:\movies\intro_comp_decomp.swf)"},
        TPathCase{"DotBeforeDrive", &kWindowsPathRules, R"(a.b:intro)", "_comp", R"(a.b:intro_comp)"}),
    ::testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(
    Posix, BuildOutputPathTest,
    ::testing::Values(
        TPathCase{"Plain", &kPosixPathRules, "/home/u/movies/intro.swf", "_comp", "/home/u/movies/intro_comp.swf"},
        TPathCase{"KeepsCase", &kPosixPathRules, "/movies/INTRO.SWF", "_decomp", "/movies/INTRO_decomp.SWF"},
        TPathCase{"NoExtension", &kPosixPathRules, "/movies/intro", "_comp", "/movies/intro_comp"},
        TPathCase{"DotInFolder", &kPosixPathRules, "/my.files/intro", "_comp", "/my.files/intro_comp"},
        TPathCase{"TwoDots", &kPosixPathRules, "/movies/a.b.swf", "_comp", "/movies/a.b_comp.swf"},
        TPathCase{"TrailingDot", &kPosixPathRules, "/movies/intro.", "_comp", "/movies/intro_comp."},
        TPathCase{"HiddenFile", &kPosixPathRules, "/movies/.swf", "_comp", "/movies/_comp.swf"},
        TPathCase{"BackslashIsNoDelimiter", &kPosixPathRules, R"(/movies/my.files\intro)", "_comp",
                  R"(/movies/my_comp.files\intro)"},
        TPathCase{"Unicode", &kPosixPathRules, "/Filme/Übung_日本.swf", "_comp", "/Filme/Übung_日本_comp.swf"}),
    ::testing::PrintToStringParamName());

TEST(ExtractFileNameTest, TakesTheTextAfterTheLastDelimiter) {
    EXPECT_EQ(ExtractFileName(R"(C:\movies\intro.swf)", kWindowsPathRules), "intro.swf");
    EXPECT_EQ(ExtractFileName(R"(C:intro.swf)", kWindowsPathRules), "intro.swf");
    EXPECT_EQ(ExtractFileName("intro.swf", kWindowsPathRules), "intro.swf");
    EXPECT_EQ(ExtractFileName("/home/u/intro.swf", kPosixPathRules), "intro.swf");
    EXPECT_EQ(ExtractFileName(R"(/home/u/a\b.swf)", kPosixPathRules), R"(a\b.swf)");
}

TEST(SuccessMessageTest, NamesBothFilesWithoutTheirFolders) {
    EXPECT_EQ(SuccessMessage(sfUncompressed, R"(C:\m\intro.swf)", R"(C:\m\intro_comp.swf)", kWindowsPathRules),
              "Die SWF-Datei \"intro.swf\" wurde komprimiert zu \"intro_comp.swf\".");
    EXPECT_EQ(SuccessMessage(sfCompressed, "/m/intro.swf", "/m/intro_decomp.swf", kPosixPathRules),
              "Die SWF-Datei \"intro.swf\" wurde dekomprimiert zu \"intro_decomp.swf\".");
}

}  // namespace
}  // namespace swfconv
