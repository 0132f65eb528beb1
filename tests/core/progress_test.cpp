// The run's progress on real files and real zlib: the share it reports, and a cancel met in each of
// its stages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "file_stream.h"
#include "files.h"
#include "named_row.h"
#include "progress.h"
#include "scripted_desktop.h"
#include "swf_files.h"
#include "temp_folder.h"

namespace swfconv {
namespace {

using test::Bytes;
using test::PrintTo;
using test::ReadBytes;
using test::ToBytes;
using test::TScriptedDesktop;
using test::TTempFolder;
using test::WriteBytes;

// 10 MiB: the body is read and written in two pieces each, and zlib takes it in 40 steps.
const Bytes& PlainMovie() {
    // Built on the first call and kept until the program ends, so the rows share one movie of 10 *
    // 1,048,576 = 10,485,760 body bytes, and the returned reference stays valid.
    static const Bytes movie = test::PlainSwf(test::IncompressibleBytes(10u << 20));
    return movie;
}

const Bytes& CompressedMovie() {
    static const Bytes movie = test::CompressedSwf(test::IncompressibleBytes(10u << 20));
    return movie;
}

struct TShareCase {
    const char* name;
    // A function instead of the bytes themselves: the table of rows is set up before main, and the
    // large movie is then built only when a test that needs it runs.
    const Bytes& (*movie)();
    const char* message;
    // How many different shares the run tells at least: many steps, not the end alone.
    std::size_t shownAtLeast;
};

class ProgressShareTest : public ::testing::TestWithParam<TShareCase> {};

TEST_P(ProgressShareTest, RisesInManyStepsToTheWholeBeforeTheMessage) {
    const TShareCase& row = GetParam();
    TTempFolder folder;
    WriteBytes(folder / "movie.swf", row.movie());
    TScriptedDesktop desktop(folder.File("movie.swf"));
    RunConversion(desktop);

    EXPECT_EQ(desktop.texts, std::vector<std::string>{"Die SWF-Datei \"movie.swf\" wird konvertiert …"});
    EXPECT_EQ(desktop.messages, std::vector<std::string>{row.message});
    // Ends the test here if no share was told, since front() and back() below are undefined on an
    // empty vector.
    ASSERT_FALSE(desktop.shares.empty());
    // Starts at 1 because each share is compared with the one before it. The rise is strict:
    // telling 40 twice in a row fails just as going from 40 back to 39 does.
    for (std::size_t i = 1; i < desktop.shares.size(); ++i) {
        EXPECT_LT(desktop.shares[i - 1], desktop.shares[i]) << "share " << i << " does not rise";
    }
    // Together with the strict rise, this keeps every share above 0.
    EXPECT_GT(desktop.shares.front(), 0);
    EXPECT_EQ(desktop.shares.back(), kWholeShare);
    EXPECT_GE(desktop.shares.size(), row.shownAtLeast);
}

const Bytes& HeaderOnlyMovie() {
    // The length 8 is that of the SWF header alone, so no body follows it.
    static const Bytes movie = test::SwfHeader('F', 10, 8);
    return movie;
}

const TShareCase kShareRows[] = {
    {.name = "Compressing",
     .movie = PlainMovie,
     .message = "Die SWF-Datei \"movie.swf\" wurde komprimiert zu \"movie_comp.swf\".",
     .shownAtLeast = 30},
    {.name = "Decompressing",
     .movie = CompressedMovie,
     .message = "Die SWF-Datei \"movie.swf\" wurde dekomprimiert zu \"movie_decomp.swf\".",
     .shownAtLeast = 30},
    {.name = "AnEmptyBody",
     .movie = HeaderOnlyMovie,
     .message = "Die SWF-Datei \"movie.swf\" wurde komprimiert zu \"movie_comp.swf\".",
     .shownAtLeast = 1},
};

// The printed row becomes the end of the test's name, so row names must be unique within a table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, ProgressShareTest, ::testing::ValuesIn(kShareRows), ::testing::PrintToStringParamName());

TEST(ProgressTest, AFileThatIsNoSwfTellsNoShareAndGetsItsMessage) {
    TTempFolder folder;
    WriteBytes(folder / "notes.swf", ToBytes("Hallo"));
    TScriptedDesktop desktop(folder.File("notes.swf"));
    // With 0, the first share told would already meet the cancel, and a cancelled run ends without
    // a message. The message expected below therefore also shows that no cancel was met.
    desktop.cancelFrom = 0;
    RunConversion(desktop);
    EXPECT_EQ(desktop.texts.size(), 1u);
    EXPECT_TRUE(desktop.shares.empty());
    EXPECT_EQ(desktop.messages, std::vector<std::string>{"Keine gültige SWF-Datei!"});
}

struct TCancelCase {
    const char* name;
    const Bytes& (*movie)();
    // Must be the name the run itself derives, "_comp" for a plain movie and "_decomp" for a
    // compressed one; otherwise the older file would not be in the run's way.
    const char* outputName;
    // The user cancels once this share is shown: inside the stage the row names.
    int cancelFrom;
};

class ProgressCancelTest : public ::testing::TestWithParam<TCancelCase> {};

TEST_P(ProgressCancelTest, EndsWithoutMessageLeavingInputAndOlderOutputAsTheyWere) {
    const TCancelCase& row = GetParam();
    TTempFolder folder;
    WriteBytes(folder / "movie.swf", row.movie());
    const Bytes older = ToBytes("an older output that must stay");
    WriteBytes(folder / row.outputName, older);
    TScriptedDesktop desktop(folder.File("movie.swf"));
    // Has to be set before the run starts, as RunConversion returns only when the run is over.
    desktop.cancelFrom = row.cancelFrom;
    RunConversion(desktop);

    // Stops here if there was no cancel, because the next line dereferences the optional.
    ASSERT_TRUE(desktop.cancelledAt.has_value()) << "the run never met the cancel";
    // Not an equality, since shares may skip numbers: with cancelFrom 50, a step from 49 to 51
    // meets the cancel at 51.
    EXPECT_GE(*desktop.cancelledAt, row.cancelFrom);
    EXPECT_TRUE(desktop.messages.empty());
    // Compares the folder's whole content, so a temporary file left behind by the cancelled run
    // fails too.
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"movie.swf", row.outputName}));
    EXPECT_EQ(ReadBytes(folder / row.outputName), older);
    EXPECT_EQ(ReadBytes(folder / "movie.swf"), row.movie());
    EXPECT_NO_THROW(TFileStream::OpenForReading(folder.File("movie.swf"))) << "the input is still held";
}

// The numbers depend on how the run divides its shares among reading, zlib and writing. If that
// division changes, choose them anew: the test checks only that the cancel came at or after the
// number, not in which stage. At 100 the older output must still be in place, so the run has to
// heed a cancel even after its last share.
const TCancelCase kCancelRows[] = {
    {.name = "WhileReadingThePlainBody", .movie = PlainMovie, .outputName = "movie_comp.swf", .cancelFrom = 1},
    {.name = "WhileCompressing", .movie = PlainMovie, .outputName = "movie_comp.swf", .cancelFrom = 50},
    {.name = "WhileWritingTheCompressedBody", .movie = PlainMovie, .outputName = "movie_comp.swf", .cancelFrom = 96},
    {.name = "WhileReadingTheCompressedBody",
     .movie = CompressedMovie,
     .outputName = "movie_decomp.swf",
     .cancelFrom = 1},
    {.name = "WhileDecompressing", .movie = CompressedMovie, .outputName = "movie_decomp.swf", .cancelFrom = 40},
    {.name = "WhileWritingThePlainBody", .movie = CompressedMovie, .outputName = "movie_decomp.swf", .cancelFrom = 71},
    {.name = "WhenAllButTheCommitIsDone", .movie = PlainMovie, .outputName = "movie_comp.swf", .cancelFrom = 100},
};

INSTANTIATE_TEST_SUITE_P(Stages, ProgressCancelTest, ::testing::ValuesIn(kCancelRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv
