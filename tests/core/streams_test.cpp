/*
 * Runs the memory stream, the file stream and the output file on small literal contents and
 * compares bytes, positions and failure messages. The memory tests copy between two streams, while
 * the file tests work in a TTempFolder of their own. For the output file the order of steps is the
 * subject: the folder is looked at before Commit, after destruction without it, and after it.
 * Where a failure is expected, FAIL() stands right behind the call, so that a call which returns
 * fails the test too.
 */
#include <gtest/gtest.h>

#include "failures.h"
#include "file_stream.h"
#include "files.h"
#include "memory_stream.h"
#include "output_file.h"
#include "temp_folder.h"

namespace swfconv {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::ToBytes;
using test::TTempFolder;
using test::Utf8;
using test::WriteBytes;

TEST(MemoryStreamTest, CopyFromTakesExactlyTheCountFromTheSourcePosition) {
    TMemoryStream source;
    const Bytes data = ToBytes("0123456789");
    source.Write(data.data(), 10);
    // Starting at 3 and taking 5 bytes gives 34567 and leaves the source at 3 + 5 = 8; a copy that
    // rewound the source first would give 01234.
    source.SetPosition(3);
    TMemoryStream copy;
    copy.CopyFrom(source, 5);
    EXPECT_EQ(Bytes(copy.Memory(), copy.Memory() + copy.Size()), ToBytes("34567"));
    EXPECT_EQ(source.Position(), 8);
}

TEST(MemoryStreamTest, CopyFromAShortOrNegativeCountIsAReadError) {
    TMemoryStream source;
    source.Write("abc", 3);
    // 4 is one more than the three bytes held, and -1 is no count at all. The rewind in each round
    // keeps the first copy's position from deciding the second.
    for (const std::int64_t count : {std::int64_t{4}, std::int64_t{-1}}) {
        source.SetPosition(0);
        TMemoryStream copy;
        try {
            copy.CopyFrom(source, count);
            FAIL() << "no failure for " << count;
        } catch (const EReadError& failure) {
            EXPECT_EQ(failure.Message(), "Stream-Lesefehler");
        }
    }
}

TEST(MemoryStreamTest, ACopyNoAddressSpaceCanHoldIsAGrowthError) {
    TMemoryStream source;
    TMemoryStream copy;
    try {
        // The source is empty, so this count is also a short read. Expecting the growth message
        // means that the memory must be asked for before anything is read.
        copy.CopyFrom(source, INT64_MAX);
        FAIL() << "no failure";
    } catch (const EStreamError& failure) {
        // The handler would also take a class derived from EStreamError, so the kind is compared
        // by name.
        EXPECT_STREQ(failure.KindName(), "EStreamError");
        EXPECT_EQ(failure.Message(), "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich");
    }
}

TEST(FileStreamTest, ReadsWithSixtyFourBitSizeAndPosition) {
    TTempFolder folder;
    WriteBytes(folder / "in.bin", ToBytes("0123456789"));
    TFileStream in = TFileStream::OpenForReading(Utf8(folder / "in.bin"));
    EXPECT_EQ(in.Size(), 10);
    // Two of the ten bytes are left from here: a request for 8 returns 2, and the next one returns
    // 0 instead of failing.
    in.SetPosition(8);
    char buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(in.Position(), 10);
    EXPECT_EQ(in.Read(buffer, 8), 0);
    in.SetPosition(100);
    EXPECT_EQ(in.Read(buffer, 1), 0);
}

TEST(FileStreamTest, OpeningAMissingFileNamesItInTheOpenError) {
    TTempFolder folder;
    const std::string path = Utf8(folder / "gone.swf");
    try {
        TFileStream::OpenForReading(path);
        FAIL() << "no failure";
    } catch (const EFOpenError& failure) {
        // The system's text after the prefix differs between systems and languages, so only its
        // presence is checked.
        const std::string prefix = "Datei " + path + " kann nicht geöffnet werden. ";
        EXPECT_EQ(failure.Message().substr(0, prefix.size()), prefix);
        EXPECT_GT(failure.Message().size(), prefix.size()) << "the system's error text is missing";
    }
}

TEST(OutputFileTest, NothingReachesTheTargetUntilCommit) {
    TTempFolder folder;
    WriteBytes(folder / "out.swf", ToBytes("old"));
    {
        // Leaving this scope destroys the output without a Commit, which must keep the three old
        // bytes and leave no further entry in the folder.
        TOutputFile output(Utf8(folder / "out.swf"));
        output.Stream().Write("new content", 11);
        // Asked of the folder: on Windows the file is held against other openers meanwhile, as a
        // plain create's handle would hold it.
        EXPECT_EQ(std::filesystem::file_size(folder / "out.swf"), 3u);
    }
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.swf"});
    EXPECT_EQ(ReadBytes(folder / "out.swf"), ToBytes("old"));

    // This output still exists when the folder is read, so the new content must be in place once
    // Commit returns, not only after destruction.
    TOutputFile output(Utf8(folder / "out.swf"));
    output.Stream().Write("new content", 11);
    output.Commit();
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.swf"});
    EXPECT_EQ(ReadBytes(folder / "out.swf"), ToBytes("new content"));
}

TEST(OutputFileTest, AFolderThatDoesNotExistIsACreateErrorNamingTheTarget) {
    TTempFolder folder;
    const std::string target = Utf8(folder / "missing" / "out.swf");
    try {
        // The constructor itself must fail, before any write or Commit, and name the path it was
        // given.
        TOutputFile output(target);
        FAIL() << "no failure";
    } catch (const EFCreateError& failure) {
        const std::string prefix = "Datei \"" + target + "\" kann nicht erstellt werden. ";
        EXPECT_EQ(failure.Message().substr(0, prefix.size()), prefix);
        EXPECT_GT(failure.Message().size(), prefix.size()) << "the system's error text is missing";
    }
}

TEST(OutputFileTest, AFailedMoveIsACreateErrorAndLeavesNoTemporary) {
    TTempFolder folder;
    {
        TOutputFile output(Utf8(folder / "out.swf"));
        output.Stream().Write("new", 3);
        // A folder that took the name meanwhile cannot be replaced by a file.
        std::filesystem::create_directory(folder / "out.swf");
        // With an entry inside, the folder cannot be cleared away by a plain remove; reading the
        // entry back later shows that the failed move left it alone.
        WriteBytes(folder / "out.swf" / "keep", ToBytes("x"));
        EXPECT_THROW(output.Commit(), EFCreateError);
    }
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.swf"});
    EXPECT_EQ(ReadBytes(folder / "out.swf" / "keep"), ToBytes("x"));
}

}  // namespace
}  // namespace swfconv
