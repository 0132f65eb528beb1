// The name of the copy of the old content that a write in place keeps: the file's own name, cut
// where it must be, the marker and the time; the file system itself says whether such a name can
// be made beside a file whose name is as long as a name may be. And the copies an earlier run left
// of one file, told apart from those of another file and from names that only look alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failures.h"
#include "folder.h"
#include "files.h"
#include "kept_copy.h"
#include "named_row.h"
#include "temp_folder.h"

namespace swfconv {
namespace {

using test::PathFromUtf8;
using test::PrintTo;
using test::TTempFolder;
using test::WriteBytes;

// 2027-01-04 13:55:01 UTC; the name shows it in the local time of the run.
constexpr std::time_t kRunTime = 1799070901;

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct TNameRow {
    const char* name;
    std::string file;
    // The copy's name begins with the whole of the file's.
    bool whole;
};

class KeptCopyNameTest : public testing::TestWithParam<TNameRow> {};

TEST_P(KeptCopyNameTest, ShowsTheFileAndCanBeMadeBesideIt) {
    const TNameRow& row = GetParam();
    const TTempFolder scratch;
    // The file's own name is a legal one: the twin the copy's names are made beside.
    WriteBytes(scratch.Path() / PathFromUtf8(row.file), {});
    const TTemporaryNaming naming = KeptCopyNaming(row.file, kRunTime);
    const std::string part = naming.prefix.substr(0, naming.prefix.size() - (sizeof kKeptCopyMarker - 1));
    EXPECT_EQ(naming.prefix, part + kKeptCopyMarker);
    EXPECT_EQ(part == row.file, row.whole) << part;
    ASSERT_TRUE(row.file.starts_with(part));
    // Cut between characters, never inside one.
    EXPECT_TRUE(part.size() == row.file.size() || (static_cast<unsigned char>(row.file[part.size()]) & 0xC0) != 0x80);
    // The first try's name and the last one's, with the longest count.
    for (const std::string& copy :
         {naming.prefix + naming.tag + naming.suffix, naming.prefix + naming.tag + "-100" + naming.suffix}) {
        EXPECT_TRUE(test::IsCopyOfOldContent(copy, part)) << copy;
        EXPECT_NO_THROW(WriteBytes(scratch.Path() / PathFromUtf8(copy), {})) << copy.size() << " bytes";
    }
}

const TNameRow kNameRows[] = {
    {.name = "ShortName", .file = "film_comp.swf", .whole = true},
    {.name = "LongestNameKeptWhole", .file = Repeated("a", 209) + ".swf", .whole = true},
    {.name = "NameOf255AsciiBytes", .file = Repeated("a", 251) + ".swf", .whole = false},
    // Cut inside a character: the first byte puts the cut off the characters' own steps.
    {.name = "NameOf255BytesOfThreeByteCharacters",
     .file = "x" + Repeated("\xE2\x82\xAC", 82) + "ab_c.swf",
     .whole = false},
    {.name = "NameOf255BytesOfFourByteCharacters",
     .file = Repeated("\xF0\x9F\x98\x80", 62) + "x_c.swf",
     .whole = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, KeptCopyNameTest, ::testing::ValuesIn(kNameRows), ::testing::PrintToStringParamName());

TEST(EarlierCopiesTest, AreThoseOfTheSameFileOldestFirst) {
    const TTempFolder scratch;
    const std::vector<std::string> names = {
        "film_comp.swf",
        "film_comp.swf.swfconv-Sicherung-20270104-135501.swf",
        "film_comp.swf.swfconv-Sicherung-20261231-235959.swf",
        "film_comp.swf.swfconv-Sicherung-20270104-135501-2.swf",
        // Another file's, an older program's that names no file, and names that only look alike.
        "film.swf.swfconv-Sicherung-20270104-135501.swf",
        "swfconv-Sicherung-a1b2c3d4.swf",
        "film_comp.swf.swfconv-Sicherung-2027.swf",
        "film_comp.swf.swfconv-Sicherung-20270104-135501.swf.txt",
        "film_comp.swf.swfconv-Sicherung-2027010x-135501.swf",
    };
    for (const std::string& name : names) {
        WriteBytes(scratch.Path() / name, {});
    }
    file_system::TFolder folder;
    ASSERT_EQ(file_system::OpenFolder(nullptr, scratch.File(""), folder), file_system::kSuccess);
    EXPECT_EQ(EarlierCopies(folder, "film_comp.swf", scratch.File("film_comp.swf")),
              (std::vector<std::string>{"film_comp.swf.swfconv-Sicherung-20261231-235959.swf",
                                        "film_comp.swf.swfconv-Sicherung-20270104-135501-2.swf",
                                        "film_comp.swf.swfconv-Sicherung-20270104-135501.swf"}));
    EXPECT_EQ(EarlierCopies(folder, "other.swf", scratch.File("other.swf")), std::vector<std::string>{});
    try {
        RefuseWhereACopyIsLeft(folder, "film_comp.swf", scratch.File("film_comp.swf"));
        ADD_FAILURE() << "not refused";
    } catch (const EFCreateError& refusal) {
        EXPECT_EQ(
            refusal.Message(),
            CreateErrorMessage(scratch.File("film_comp.swf"),
                               EarlierCopyText(scratch.File("film_comp.swf.swfconv-Sicherung-20261231-235959.swf"))));
    }
}

}  // namespace
}  // namespace swfconv
