/*
 * Checks how an output path is derived from an input path and which file names and texts the user
 * gets to read. The path rules are passed in as data, so the Windows and the POSIX cases both run
 * in the same build. One parameterised body feeds every table row to BuildOutputPath, and two
 * instantiations supply the rows. The remaining tests call ExtractFileName and SuccessMessage
 * directly, again with the rules as an argument.
 */
#include <gtest/gtest.h>

#include "conversion_run.h"
#include "named_row.h"
#include "output_path.h"

namespace swfconv {
namespace {

using test::PrintTo;

// One call of BuildOutputPath with its expected result. gtest derives the test's name from the
// printed row, so the printed text has to be unique within a table and made of letters, digits and
// underscores.
struct TPathCase {
    const char* name;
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

// A dot starts the extension only if it comes after the last backslash or colon. In
// `C:\my.files\intro` the only dot lies in the folder, so the suffix goes to the end. `a.b:intro`
// shows the same for the colon: without it as a delimiter the result would be `a_comp.b:intro`.
const TPathCase kWindowsRows[] = {
    {.name = "Plain",
     .rules = &kWindowsPathRules,
     .path = R"(C:\movies\intro.swf)",
     .suffix = "_comp",
     .expected = R"(C:\movies\intro_comp.swf)"},
    {.name = "KeepsCase",
     .rules = &kWindowsPathRules,
     .path = R"(C:\movies\INTRO.SWF)",
     .suffix = "_comp",
     .expected = R"(C:\movies\INTRO_comp.SWF)"},
    {.name = "NoExtension",
     .rules = &kWindowsPathRules,
     .path = R"(C:\movies\intro)",
     .suffix = "_comp",
     .expected = R"(C:\movies\intro_comp)"},
    {.name = "DotInFolder",
     .rules = &kWindowsPathRules,
     .path = R"(C:\my.files\intro)",
     .suffix = "_comp",
     .expected = R"(C:\my.files\intro_comp)"},
    {.name = "TwoDots",
     .rules = &kWindowsPathRules,
     .path = R"(C:\movies\a.b.swf)",
     .suffix = "_comp",
     .expected = R"(C:\movies\a.b_comp.swf)"},
    {.name = "TrailingDot",
     .rules = &kWindowsPathRules,
     .path = R"(C:\movies\intro.)",
     .suffix = "_comp",
     .expected = R"(C:\movies\intro_comp.)"},
    {.name = "AlreadySuffixed",
     .rules = &kWindowsPathRules,
     .path = R"(C:\movies\intro_comp.swf)",
     .suffix = "_decomp",
     .expected = R"(C:\movies\intro_comp_decomp.swf)"},
    {.name = "DotBeforeDrive",
     .rules = &kWindowsPathRules,
     .path = R"(a.b:intro)",
     .suffix = "_comp",
     .expected = R"(a.b:intro_comp)"},
};

INSTANTIATE_TEST_SUITE_P(Windows, BuildOutputPathTest, ::testing::ValuesIn(kWindowsRows),
                         ::testing::PrintToStringParamName());

// Only the slash delimits here, so in `/movies/my.files\intro` the dot belongs to the file name
// and the suffix goes in front of it. A leading dot counts as the start of an extension too:
// `.swf` becomes `_comp.swf`.
const TPathCase kPosixRows[] = {
    {.name = "Plain",
     .rules = &kPosixPathRules,
     .path = "/home/u/movies/intro.swf",
     .suffix = "_comp",
     .expected = "/home/u/movies/intro_comp.swf"},
    {.name = "KeepsCase",
     .rules = &kPosixPathRules,
     .path = "/movies/INTRO.SWF",
     .suffix = "_decomp",
     .expected = "/movies/INTRO_decomp.SWF"},
    {.name = "NoExtension",
     .rules = &kPosixPathRules,
     .path = "/movies/intro",
     .suffix = "_comp",
     .expected = "/movies/intro_comp"},
    {.name = "DotInFolder",
     .rules = &kPosixPathRules,
     .path = "/my.files/intro",
     .suffix = "_comp",
     .expected = "/my.files/intro_comp"},
    {.name = "TwoDots",
     .rules = &kPosixPathRules,
     .path = "/movies/a.b.swf",
     .suffix = "_comp",
     .expected = "/movies/a.b_comp.swf"},
    {.name = "TrailingDot",
     .rules = &kPosixPathRules,
     .path = "/movies/intro.",
     .suffix = "_comp",
     .expected = "/movies/intro_comp."},
    {.name = "HiddenFile",
     .rules = &kPosixPathRules,
     .path = "/movies/.swf",
     .suffix = "_comp",
     .expected = "/movies/_comp.swf"},
    {.name = "BackslashIsNoDelimiter",
     .rules = &kPosixPathRules,
     .path = R"(/movies/my.files\intro)",
     .suffix = "_comp",
     .expected = R"(/movies/my_comp.files\intro)"},
    {.name = "Unicode",
     .rules = &kPosixPathRules,
     .path = "/Filme/Übung_日本.swf",
     .suffix = "_comp",
     .expected = "/Filme/Übung_日本_comp.swf"},
};

INSTANTIATE_TEST_SUITE_P(Posix, BuildOutputPathTest, ::testing::ValuesIn(kPosixRows),
                         ::testing::PrintToStringParamName());

TEST(ExtractFileNameTest, TakesTheTextAfterTheLastDelimiter) {
    EXPECT_EQ(ExtractFileName(R"(C:\movies\intro.swf)", kWindowsPathRules), "intro.swf");
    // A drive without a backslash: the colon alone ends the part that is cut off.
    EXPECT_EQ(ExtractFileName(R"(C:intro.swf)", kWindowsPathRules), "intro.swf");
    // Without a delimiter the whole text is the name.
    EXPECT_EQ(ExtractFileName("intro.swf", kWindowsPathRules), "intro.swf");
    EXPECT_EQ(ExtractFileName("/home/u/intro.swf", kPosixPathRules), "intro.swf");
    // A backslash is an ordinary character in a POSIX name and stays in the result.
    EXPECT_EQ(ExtractFileName(R"(/home/u/a\b.swf)", kPosixPathRules), R"(a\b.swf)");
}

TEST(SuccessMessageTest, NamesBothFilesWithoutTheirFolders) {
    // The state passed is that of the input, so the verb is its opposite: an uncompressed input
    // was "komprimiert", a compressed one "dekomprimiert".
    EXPECT_EQ(SuccessMessage(sfUncompressed, R"(C:\m\intro.swf)", R"(C:\m\intro_comp.swf)", kWindowsPathRules),
              "Die SWF-Datei \"intro.swf\" wurde komprimiert zu \"intro_comp.swf\".");
    EXPECT_EQ(SuccessMessage(sfCompressed, "/m/intro.swf", "/m/intro_decomp.swf", kPosixPathRules),
              "Die SWF-Datei \"intro.swf\" wurde dekomprimiert zu \"intro_decomp.swf\".");
}

}  // namespace
}  // namespace swfconv
