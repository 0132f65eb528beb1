/*
 * Runs the whole conversion on files in a temporary folder, with a scripted desktop in the user's
 * place that supplies the chosen path and records the messages. The output appears beside the
 * input, with _comp or _decomp added to its name, and the tests compare its bytes, the message and
 * the folder's entries. Failures leave RunConversion as exceptions, and must leave neither a new
 * file nor a changed one. Later parts repeat the conversion for sizes around the file block size
 * and check how long the input stays closed to other opens.
 */
#include <gtest/gtest.h>

#include <functional>

#include "conversion_run.h"
#include "failures.h"
#include "file_blocks.h"
#include "file_stream.h"
#include "files.h"
#include "fixtures.h"
#include "named_row.h"
#include "privileges.h"
#include "scripted_desktop.h"
#include "swf_files.h"
#include "temp_folder.h"
#include "zlib_oracle.h"

namespace swfconv {
namespace {

using test::Bytes;
using test::CodecFixture;
using test::Concat;
using test::PrintTo;
using test::ReadBytes;
using test::SwfHeader;
using test::ToBytes;
using test::TScriptedDesktop;
using test::TTempFolder;
using test::Utf8;
using test::WriteBytes;

class ConversionRunTest : public ::testing::Test {
protected:
    // Writes name with contents and runs the conversion on it as the user's choice.
    TScriptedDesktop RunOn(const std::string& name, const Bytes& contents) {
        WriteBytes(folder / name, contents);
        TScriptedDesktop ui(Utf8(folder / name));
        // An exception from here skips the check below, which is why ExpectFailure compares the
        // input once more itself.
        RunConversion(ui);
        EXPECT_EQ(ReadBytes(folder / name), contents) << "the input changed";
        return ui;
    }

    // As RunOn, for a run that must fail with Kind and message; checks that nothing new is left.
    template <typename Kind>
    void ExpectFailure(const std::string& name, const Bytes& contents, const std::string& message) {
        // The expected entries are taken before RunOn writes the input, so its name is added by
        // hand; in a set, a name already there does no harm. Only names are compared: a test with
        // an existing output has to check its contents itself.
        const std::set<std::string> before = [&] {
            auto entries = folder.Entries();
            entries.insert(name);
            return entries;
        }();
        try {
            // Should this throw something other than Kind, the exception leaves the helper and
            // fails the test without the checks below. ADD_FAILURE, in contrast, lets them run.
            RunOn(name, contents);
            ADD_FAILURE() << "no failure";
        } catch (const Kind& failure) {
            EXPECT_EQ(failure.Message(), message);
        }
        EXPECT_EQ(ReadBytes(folder / name), contents) << "the input changed";
        EXPECT_EQ(folder.Entries(), before) << "something was left on disk";
    }

    TTempFolder folder;
};

TEST_F(ConversionRunTest, CompressesAPlainFileLikeAnIndependentEncoder) {
    const Bytes body = ReadBytes(CodecFixture("text.body"));
    const Bytes header = SwfHeader('F', 10, static_cast<std::uint32_t>(8 + body.size()));
    const TScriptedDesktop ui = RunOn("intro.swf", Concat(header, body));

    // Only the first letter differs between the two forms: the length field counts the
    // uncompressed movie, header included, in both.
    Bytes expectedHeader = header;
    expectedHeader[0] = 'C';
    EXPECT_EQ(ReadBytes(folder / "intro_comp.swf"), Concat(expectedHeader, ReadBytes(CodecFixture("text.zlib9"))));
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Die SWF-Datei \"intro.swf\" wurde komprimiert zu \"intro_comp.swf\"."});
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"intro.swf", "intro_comp.swf"}));
}

TEST_F(ConversionRunTest, DecompressesACompressedFile) {
    const Bytes body = ReadBytes(CodecFixture("pattern.body"));
    const Bytes header = SwfHeader('C', 9, static_cast<std::uint32_t>(8 + body.size()));
    const TScriptedDesktop ui = RunOn("movie.swf", Concat(header, ReadBytes(CodecFixture("pattern.zlib9"))));

    Bytes expectedHeader = header;
    expectedHeader[0] = 'F';
    EXPECT_EQ(ReadBytes(folder / "movie_decomp.swf"), Concat(expectedHeader, body));
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Die SWF-Datei \"movie.swf\" wurde dekomprimiert zu \"movie_decomp.swf\"."});
}

TEST_F(ConversionRunTest, RoundTripGivesBackTheFirstFileWithVersionAndLengthUnchanged) {
    // Version 1 and a length that disagrees with the file both pass through untouched.
    const Bytes original = Concat(SwfHeader('F', 1, 3), ReadBytes(CodecFixture("random.body")));
    RunOn("intro.swf", original);
    // The first run's output is written back unchanged and becomes the input of the second, so the
    // suffixes add up to intro_comp_decomp.
    RunOn("intro_comp.swf", ReadBytes(folder / "intro_comp.swf"));
    EXPECT_EQ(ReadBytes(folder / "intro_comp_decomp.swf"), original);
}

TEST_F(ConversionRunTest, CancelEndsSilentlyAndWritesNothing) {
    TScriptedDesktop ui(std::nullopt);
    RunConversion(ui);
    EXPECT_EQ(ui.chooseCalls, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(folder.Entries().empty());
}

// Which bytes are no SWF file is the header's table (swf_header_test); here what the run does then.
TEST_F(ConversionRunTest, AFileThatIsNoSwfGetsTheMessageAndCreatesNothing) {
    const TScriptedDesktop ui = RunOn("picture.swf", ToBytes("GIF89a\x01\x00\x01\x00"));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Keine gültige SWF-Datei!"});
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"picture.swf"});
}

TEST_F(ConversionRunTest, AFileShorterThanTheHeaderIsAReadErrorAndLeavesNothing) {
    for (const char letter : {'F', 'C'}) {
        // Three bytes are just the signature, enough to be taken for an SWF file; 3 to 7 are all
        // the lengths that hold it but not the whole eight-byte header. Shorter files are left out
        // here.
        for (std::size_t length = 3; length < 8; ++length) {
            SCOPED_TRACE(std::string(1, letter) + "WS of " + std::to_string(length) + " bytes");
            Bytes contents = SwfHeader(letter, 10, 0x01020304);
            contents.resize(length);
            ExpectFailure<EReadError>("short.swf", contents, "Stream-Lesefehler");
        }
    }
}

TEST_F(ConversionRunTest, AHeaderOnlyFileHasAnEmptyBody) {
    RunOn("plain.swf", SwfHeader('F', 6, 8));
    EXPECT_EQ(ReadBytes(folder / "plain_comp.swf"),
              Concat(SwfHeader('C', 6, 8), Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // No bytes at all follow this header, not even the eight-byte stream of an empty body, and the
    // run still succeeds with a bare header as output.
    RunOn("packed.swf", SwfHeader('C', 6, 8));
    EXPECT_EQ(ReadBytes(folder / "packed_decomp.swf"), SwfHeader('F', 6, 8));
}

TEST_F(ConversionRunTest, AnExistingOutputIsReplacedOnSuccess) {
    // The old contents are longer than the new 16 bytes (8 of header, 8 of empty stream), so a
    // file overwritten without being cut would show in the size.
    WriteBytes(folder / "intro_comp.swf", ToBytes("an older, longer file that must be replaced entirely"));
    RunOn("intro.swf", SwfHeader('F', 8, 8));
    EXPECT_EQ(ReadBytes(folder / "intro_comp.swf").size(), 16u);
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"intro.swf", "intro_comp.swf"}));
}

TEST_F(ConversionRunTest, ACorruptBodyFailsAndLeavesAnExistingOutputUntouched) {
    const Bytes precious = ToBytes("the user's only copy");
    WriteBytes(folder / "intro_decomp.swf", precious);
    Bytes stream = ReadBytes(CodecFixture("text.zlib9"));
    stream[stream.size() / 2] ^= 0x20;
    ExpectFailure<EDecompressionError>("intro.swf", Concat(SwfHeader('C', 10, 100), stream), "Fehler");
    // ExpectFailure compares names only, and this file was there before; its contents need a check
    // of their own.
    EXPECT_EQ(ReadBytes(folder / "intro_decomp.swf"), precious);
}

TEST_F(ConversionRunTest, ATruncatedBodyFails) {
    // The missing byte belongs to the checksum, so all the compressed data is there and the run
    // must still fail and leave no output.
    const Bytes stream = ReadBytes(CodecFixture("text.zlib9"));
    ExpectFailure<EDecompressionError>(
        "cut.swf", Concat(SwfHeader('C', 10, 100), Bytes(stream.begin(), stream.end() - 1)), "Fehler");
}

TEST_F(ConversionRunTest, AHeaderClaimingFourGigabytesForATinyBodyStillConverts) {
    // The claimed 4294967295 bytes are copied to the output's header but neither limit nor pad the
    // body.
    RunOn("liar.swf", Concat(SwfHeader('C', 10, 0xFFFFFFFF), ReadBytes(CodecFixture("single.zlib9"))));
    EXPECT_EQ(ReadBytes(folder / "liar_decomp.swf"),
              Concat(SwfHeader('F', 10, 0xFFFFFFFF), ReadBytes(CodecFixture("single.body"))));
}

TEST_F(ConversionRunTest, AnInputThatIsGoneIsAnOpenErrorAndCreatesNothing) {
    // RunOn would create the file first, so the run is started directly.
    TScriptedDesktop ui(Utf8(folder / "vanished.swf"));
    EXPECT_THROW(RunConversion(ui), EFOpenError);
    EXPECT_TRUE(folder.Entries().empty());
}

TEST_F(ConversionRunTest, AReadOnlyInputConverts) {
    const Bytes original = Concat(SwfHeader('F', 10, 18), ToBytes("0123456789"));
    WriteBytes(folder / "cdrom.swf", original);
    // Set only after the file is written, since the permissions then forbid writing. The folder is
    // opened to everyone instead, because the run without privileges must create its output there.
    // A privileged user could ignore the file's permissions, and the test would show nothing.
    std::filesystem::permissions(folder / "cdrom.swf", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    const int status = test::RunWithoutPrivileges([&] {
        TScriptedDesktop ui(Utf8(folder / "cdrom.swf"));
        try {
            RunConversion(ui);
        } catch (const Exception&) {
            // The outcome travels as a number: 1 for an exception, 2 for any count of messages but
            // one, 0 for success.
            return 1;
        }
        return ui.messages.size() == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(folder / "cdrom.swf"), original);
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"cdrom.swf", "cdrom_comp.swf"}));
}

TEST_F(ConversionRunTest, UnicodeFileNamesConvertAndAppearInTheMessage) {
    const TScriptedDesktop ui = RunOn("Übung_日本.swf", SwfHeader('F', 10, 8));
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "Die SWF-Datei \"Übung_日本.swf\" wurde komprimiert zu \"Übung_日本_comp.swf\"."});
    EXPECT_EQ(ReadBytes(folder / "Übung_日本_comp.swf").size(), 16u);
}

// Real movies from unrelated packages: decompressing must give the length their header promises,
// and compressing that again must decompress to the same bytes.
TEST_F(ConversionRunTest, RealMoviesRoundTrip) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::RealSwfFolder())) {
        SCOPED_TRACE(Utf8(entry.path().filename()));
        ++seen;
        const Bytes original = ReadBytes(entry.path());
        // Stops at a movie that is not compressed: its run would make no real_decomp.swf, and the
        // read below could pick up the one left by the movie before.
        ASSERT_EQ(original.at(0), 'C');
        RunOn("real.swf", original);
        const Bytes plain = ReadBytes(folder / "real_decomp.swf");
        // The length is stored lowest byte first: 0x10, 0x02, 0x00, 0x00 give 16 + 2 * 256 = 528.
        // The last byte is made unsigned before the shift, as a value from 0x80 up would not fit a
        // signed int.
        const std::uint32_t promised =
            original[4] | original[5] << 8 | original[6] << 16 | static_cast<std::uint32_t>(original[7]) << 24;
        EXPECT_EQ(plain.size(), promised);
        EXPECT_EQ(Bytes(plain.begin() + 1, plain.begin() + 8), Bytes(original.begin() + 1, original.begin() + 8));
        // Only the decompressed bytes are compared at the end. The compressed ones may differ from
        // the original movie, whose encoder need not have used the same settings.
        RunOn("real_decomp.swf", plain);
        RunOn("real_decomp_comp.swf", ReadBytes(folder / "real_decomp_comp.swf"));
        EXPECT_EQ(ReadBytes(folder / "real_decomp_comp_decomp.swf"), plain);
    }
    // An empty folder would skip the loop and pass without having checked anything.
    EXPECT_GE(seen, 2);
}

// ---- Bodies around the size of the blocks the run reads and writes, in both directions, each
// against zlib's own one-shot call on the whole body.

struct TBlockBoundaryRow {
    const char* name;
    std::size_t bodyLength;
    // Bytes after the zlib stream of the compressed movie, which its output must not hold.
    std::size_t trailing = 0;
    // Where not 0: the trailing bytes make the compressed body exactly this long.
    std::size_t compressedBodyLength = 0;
};

class BlockBoundaryTest : public ::testing::TestWithParam<TBlockBoundaryRow> {};

TEST_P(BlockBoundaryTest, BothDirectionsGiveZlibsOneShotBytes) {
    const TBlockBoundaryRow& row = GetParam();
    TTempFolder folder;
    const Bytes body = test::MovieLikeBytes(row.bodyLength);
    const Bytes stream = test::ZlibCompress(body);
    const auto length = static_cast<std::uint32_t>(8 + body.size());

    WriteBytes(folder / "plain.swf", Concat(SwfHeader('F', 10, length), body));
    TScriptedDesktop compressing(Utf8(folder / "plain.swf"));
    RunConversion(compressing);
    EXPECT_EQ(ReadBytes(folder / "plain_comp.swf"), Concat(SwfHeader('C', 10, length), stream));

    // A row that fixes the compressed body's length has its trailing bytes worked out: a stream
    // 100 bytes short of the block size gets 100 of them. The assertion comes before the
    // subtraction, which would wrap round to a huge count for a longer stream. The eight header
    // bytes are not part of this length.
    std::size_t trailing = row.trailing;
    if (row.compressedBodyLength > 0) {
        ASSERT_LE(stream.size(), row.compressedBodyLength) << "the body compresses too little for the row";
        trailing = row.compressedBodyLength - stream.size();
    }
    WriteBytes(folder / "packed.swf",
               Concat(Concat(SwfHeader('C', 10, length), stream), test::IncompressibleBytes(trailing)));
    TScriptedDesktop decompressing(Utf8(folder / "packed.swf"));
    RunConversion(decompressing);
    EXPECT_EQ(ReadBytes(folder / "packed_decomp.swf"), Concat(SwfHeader('F', 10, length), body));
}

// One byte less, the exact size and one byte more make the last read partly filled, full, or a
// single byte. The compressed rows do the same on the input side of decompression, where the
// stream's length depends on the data and needs padding to land on the boundary.
const TBlockBoundaryRow kBlockBoundaryRows[] = {
    {.name = "Empty", .bodyLength = 0, .trailing = 3},
    {.name = "OneByte", .bodyLength = 1},
    {.name = "OneShortOfABlock", .bodyLength = kFileBlockSize - 1},
    {.name = "ExactlyABlock", .bodyLength = kFileBlockSize},
    {.name = "OneMoreThanABlock", .bodyLength = kFileBlockSize + 1},
    {.name = "SeveralBlocksAndAPart", .bodyLength = 3 * kFileBlockSize + 4321, .trailing = 17},
    {.name = "CompressedBodyOfExactlyOneBlock",
     .bodyLength = 3 * kFileBlockSize,
     .compressedBodyLength = kFileBlockSize},
    {.name = "CompressedBodyOfOneMoreThanABlock",
     .bodyLength = 3 * kFileBlockSize,
     .compressedBodyLength = kFileBlockSize + 1},
    {.name = "TrailingBytesOfManyBlocks", .bodyLength = 5000, .trailing = 3 * kFileBlockSize},
};

INSTANTIATE_TEST_SUITE_P(Sizes, BlockBoundaryTest, ::testing::ValuesIn(kBlockBoundaryRows),
                         ::testing::PrintToStringParamName());

// ---- The input held against every other open while it is open: by the run through its message,
// whatever the file held, and by a stream until it is closed; free again afterwards.

struct THeldRow {
    const char* name;
    Bytes contents;
    // Holds the file at path open as the row says, and runs whileHeld meanwhile.
    void (*hold)(const std::string& path, const std::function<void()>& whileHeld);
};

// The callback runs inside RunConversion, when the desktop is given the message, so it sees the
// input as the run holds it at that moment. It must be set before the run starts.
void HeldByTheRunWhileItsMessageIsShown(const std::string& path, const std::function<void()>& whileHeld) {
    TScriptedDesktop ui(path);
    ui.whileMessageShown = whileHeld;
    RunConversion(ui);
}

void HeldByAStreamUntilClosed(const std::string& path, const std::function<void()>& whileHeld) {
    TFileStream held = TFileStream::OpenForReading(path);
    whileHeld();
    held.Close();
}

class HeldInputTest : public ::testing::TestWithParam<THeldRow> {};

TEST_P(HeldInputTest, RefusesEveryOtherOpenUntilReleased) {
    TTempFolder folder;
    const std::string path = Utf8(folder / "held.swf");
    WriteBytes(path, GetParam().contents);
    // Stays false also when the callback is never called, so a run that shows no message fails the
    // test instead of passing unnoticed.
    bool refused = false;
    GetParam().hold(path, [&] {
        try {
            TFileStream::OpenForReading(path);
        } catch (const EFOpenError&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused) << "opened again while held";
    // The stream opened here is a temporary and is gone at the end of the statement.
    EXPECT_NO_THROW(TFileStream::OpenForReading(path)) << "still held afterwards";
}

// The two rows for the run reach their message by different ways, after a conversion and after a
// rejected file. The stream row needs no full header, as nothing there reads the contents.
const THeldRow kHeldRows[] = {
    {.name = "ByTheRunWhileItsMessageIsShown",
     .contents = SwfHeader('F', 10, 8),
     .hold = HeldByTheRunWhileItsMessageIsShown},
    {.name = "ByTheRunWhileItSaysItIsNoSwf", .contents = ToBytes("GIF89a"), .hold = HeldByTheRunWhileItsMessageIsShown},
    {.name = "ByAStreamUntilClosed", .contents = ToBytes("FWS"), .hold = HeldByAStreamUntilClosed},
};

INSTANTIATE_TEST_SUITE_P(Holds, HeldInputTest, ::testing::ValuesIn(kHeldRows), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv
