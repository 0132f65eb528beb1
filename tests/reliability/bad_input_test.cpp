// Bad input through the whole run: every truncation of real and synthetic compressed movies,
// single-byte changes across the zlib stream, a header that claims 4 GiB, a gibibyte of zeros, and
// a small movie whose body inflates past what any SWF can hold.
// Each must end in the right failure kind, or convert correctly, and never crash or lose a file.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "bytes.h"
#include "body_codec.h"
#include "child_run.h"
#include "conversion_run.h"
#include "failures.h"
#include "files.h"
#include "fixtures.h"
#include "named_row.h"
#include "scene.h"
#include "swf_files.h"
#include "temp_folder.h"
#include "zlib_oracle.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;

// A compressed movie and what zlib itself makes of it.
struct TCompressedMovie {
    Bytes file;
    std::size_t streamLength = 0;  // bytes of the zlib stream after the header
    Bytes plain;                   // the decompressed body
};

TCompressedMovie Analyse(Bytes file) {
    TCompressedMovie movie;
    movie.plain = ZlibInflate(Bytes(file.begin() + 8, file.end()), &movie.streamLength);
    movie.file = std::move(file);
    return movie;
}

struct TMovieSource {
    const char* name;
    const char* realFile;  // nullptr: synthetic
};

TCompressedMovie LoadMovie(const TMovieSource& source) {
    if (source.realFile != nullptr) {
        return Analyse(ReadBytes(RealSwfFolder() / source.realFile));
    }
    // A synthetic movie: text-like tags, then noise, so the stream mixes matches and literals.
    Bytes body = MovieLikeBytes(3000);
    const Bytes noise = IncompressibleBytes(700, 7);
    body.insert(body.end(), noise.begin(), noise.end());
    return Analyse(Concat(SwfHeader('C', 9, static_cast<std::uint32_t>(8 + body.size())), ZlibCompress(body)));
}

const TMovieSource kMovieSources[] = {
    {.name = "ExpressInstall", .realFile = "expressInstall.swf"},
    {.name = "ZeroClipboard", .realFile = "ZeroClipboard.swf"},
    {.name = "Synthetic", .realFile = nullptr},
};

// One folder reused for many runs: movie.swf is rewritten for each case, movie_decomp.swf holds a
// file the user kept, which every failing case must leave alone.
class TRunBench {
public:
    TRunBench() : input_(folder_.File("movie.swf")), output_(folder_.File("movie_decomp.swf")) { RestorePrevious(); }

    const std::string& Input() const { return input_; }

    // Runs the program on bytes and checks what it left behind; expectedPlain is the plain body
    // expected after the output's header when the run should succeed.
    testing::AssertionResult Run(const Bytes& bytes, std::string& category, const Bytes* expectedPlain) {
        WriteBytes(input_, bytes);
        const TRunOutcome outcome = RunProgramHere(input_);
        if (ReadBytes(input_) != bytes) {
            return testing::AssertionFailure() << "the input changed";
        }
        if (!TemporariesIn(folder_.Path()).empty()) {
            return testing::AssertionFailure() << "a temporary was left: " << outcome.Describe();
        }
        if (outcome.failureKind) {
            category = *outcome.failureKind + " \"" + outcome.failureMessage.value_or("") + "\"";
            if (outcome.exitStatus != 1 || !outcome.infoMessages.empty()) {
                return testing::AssertionFailure() << outcome.Describe();
            }
        } else if (outcome.infoMessages == std::vector<std::string>{swfconv::kNotSwfMessage}) {
            category = "not an SWF file";
        } else if (outcome.infoMessages.size() == 1 && outcome.exitStatus == 0) {
            category = "converted";
            const Bytes written = ReadBytes(output_);
            Bytes header(bytes.begin(), bytes.begin() + 8);
            header[0] = 'F';
            if (expectedPlain == nullptr || written != Concat(header, *expectedPlain)) {
                return testing::AssertionFailure() << "converted to an unexpected output: " << outcome.Describe();
            }
            RestorePrevious();
            return testing::AssertionSuccess();
        } else {
            return testing::AssertionFailure() << "unexpected end: " << outcome.Describe();
        }
        if (ReadBytes(output_) != Previous()) {
            return testing::AssertionFailure() << "the file at the output's name changed";
        }
        return testing::AssertionSuccess();
    }

private:
    static Bytes Previous() { return Bytes(100, 'k'); }
    void RestorePrevious() { WriteBytes(output_, Previous()); }

    TTempFolder folder_;
    std::string input_;
    std::string output_;
};

void PrintFigures(const std::string& what, const std::map<std::string, int>& counts) {
    int total = 0;
    for (const auto& [category, count] : counts) {
        total += count;
    }
    std::cout << "[figures] " << what << ": " << total << " cases";
    for (const auto& [category, count] : counts) {
        std::cout << "; " << category << " " << count;
    }
    std::cout << "\n";
}

const std::string kReadError = std::string("EReadError \"") + swfconv::kReadErrorMessage + "\"";
const std::string kCorrupt = std::string("EDecompressionError \"") + swfconv::kZlibErrorMessage + "\"";

// ---- Every truncation length. ----

class EveryTruncation : public testing::TestWithParam<TMovieSource> {};

TEST_P(EveryTruncation, FailsByItsLengthOrConverts) {
    const TCompressedMovie movie = LoadMovie(GetParam());
    TRunBench bench;
    std::map<std::string, int> counts;
    for (std::size_t length = 0; length <= movie.file.size(); ++length) {
        const Bytes cut(movie.file.begin(), movie.file.begin() + static_cast<std::ptrdiff_t>(length));
        // 0-2 bytes: the signature is incomplete. 3-7: CWS, but the body's copy falls short.
        // 8: an empty body, which decompresses to nothing. Then corrupt until the stream's end.
        std::string expected;
        const Bytes* plain = nullptr;
        const Bytes nothing;
        if (length < 3) {
            expected = "not an SWF file";
        } else if (length < 8) {
            expected = kReadError;
        } else if (length == 8) {
            expected = "converted";
            plain = &nothing;
        } else if (length - 8 < movie.streamLength) {
            expected = kCorrupt;
        } else {
            expected = "converted";
            plain = &movie.plain;
        }
        std::string category;
        ASSERT_TRUE(bench.Run(cut, category, plain)) << "at length " << length;
        ASSERT_EQ(category, expected) << "at length " << length;
        ++counts[category];
    }
    PrintFigures(std::string("truncations of ") + GetParam().name, counts);
}

INSTANTIATE_TEST_SUITE_P(Movies, EveryTruncation, testing::ValuesIn(kMovieSources),
                         ::testing::PrintToStringParamName());

// ---- Single-byte changes across the zlib header, the deflate data and the Adler-32 value. ----

class SingleByteChange : public testing::TestWithParam<TMovieSource> {};

TEST_P(SingleByteChange, FailsAsCorruptOrGivesTheSameContent) {
    const TCompressedMovie movie = LoadMovie(GetParam());
    TRunBench bench;
    const std::size_t streamStart = 8;
    const std::size_t adlerStart = streamStart + movie.streamLength - 4;
    std::map<std::string, int> counts;

    const auto tryChange = [&](const char* region, std::size_t offset, std::uint8_t value, bool mayConvert) {
        Bytes changed = movie.file;
        changed[offset] = value;
        std::string category;
        ASSERT_TRUE(bench.Run(changed, category, &movie.plain))
            << region << " offset " << offset << " value " << int(value);
        // A change the format cannot see (the header's level bits, a padding bit) must leave the
        // content as it was; every other one is corrupt data.
        if (!(category == kCorrupt || (mayConvert && category == "converted"))) {
            FAIL() << region << " offset " << offset << " value " << int(value) << ": " << category;
        }
        ++counts[std::string(region) + " " + category];
    };

    for (std::size_t offset = streamStart; offset < streamStart + 2; ++offset) {
        for (int value = 0; value < 256; ++value) {
            if (value != movie.file[offset]) {
                tryChange("zlib header", offset, static_cast<std::uint8_t>(value), true);
            }
        }
    }
    const std::size_t deflateLength = adlerStart - (streamStart + 2);
    const std::size_t samples = std::min<std::size_t>(deflateLength, 96);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t offset = streamStart + 2 + i * deflateLength / samples;
        for (int bit = 0; bit < 8; ++bit) {
            tryChange("deflate data", offset, static_cast<std::uint8_t>(movie.file[offset] ^ (1 << bit)), true);
        }
        tryChange("deflate data", offset, static_cast<std::uint8_t>(~movie.file[offset]), true);
    }
    for (std::size_t offset = adlerStart; offset < adlerStart + 4; ++offset) {
        for (int value = 0; value < 256; ++value) {
            if (value != movie.file[offset]) {
                tryChange("Adler-32", offset, static_cast<std::uint8_t>(value), false);
            }
        }
    }
    PrintFigures(std::string("byte changes in ") + GetParam().name, counts);
}

INSTANTIATE_TEST_SUITE_P(Movies, SingleByteChange, testing::ValuesIn(kMovieSources),
                         ::testing::PrintToStringParamName());

// ---- A header whose length field claims 4 GiB. ----

struct TClaimRow {
    const char* name;
    char letter;
    bool truncateBody;
};

class LengthClaims4GiB : public testing::TestWithParam<TClaimRow> {};

TEST_P(LengthClaims4GiB, ConvertsWhatIsThereInLittleMemory) {
    const TClaimRow& row = GetParam();
    const Bytes plain = MovieLikeBytes(200);
    Bytes body = row.letter == 'C' ? ZlibCompress(plain) : plain;
    if (row.truncateBody) {
        body.resize(body.size() / 2);
    }
    const TScene scene(Concat(SwfHeader(row.letter, 8, 0xFFFFFFFFu), body), row.letter == 'C');
    TChildSetup setup;
    setup.freshProcess = true;
    if (!kUnderAddressSanitizer) {
        // Far below 4 GiB: the claim must not be taken as a size to allocate.
        setup.prepare = [] {
            const struct rlimit limit { 64 * kMiB, 64 * kMiB };
            ::setrlimit(RLIMIT_AS, &limit);
        };
    }
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    if (row.truncateBody) {
        ExpectFailureReport(outcome, "EDecompressionError", swfconv::kZlibErrorMessage);
        ExpectNothingLost(scene);
        return;
    }
    ExpectConverted(scene, outcome);
    const Bytes written = ReadBytes(scene.output);
    ASSERT_GE(written.size(), 8u);
    // The claim passes through unchanged, as any length field does.
    EXPECT_TRUE(std::equal(written.begin() + 4, written.begin() + 8, scene.inputBytes.begin() + 4));
    std::cout << "[figures] " << row.name << " claiming 4 GiB: peak resident set " << outcome.maxRssKiB << " KiB\n";
    if (!kUnderAddressSanitizer) {
        EXPECT_LE(outcome.maxRssKiB, 16 * 1024) << "peak resident set in KiB";
    }
}

const TClaimRow kClaimRows[] = {
    {.name = "CompressedTinyBody", .letter = 'C', .truncateBody = false},
    {.name = "PlainTinyBody", .letter = 'F', .truncateBody = false},
    {.name = "CompressedTruncatedBody", .letter = 'C', .truncateBody = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, LengthClaims4GiB, ::testing::ValuesIn(kClaimRows), ::testing::PrintToStringParamName());

// ---- A gibibyte of zeros in about a mebibyte: it passes through in blocks, so that the run's
// whole memory stays far below the gibibyte. ----

TEST(GibibyteOfZeros, DecompressesInFullWithin64MiB) {
    constexpr std::uint64_t kPlain = std::uint64_t{1} << 30;
    const Bytes stream = ZerosZlibStream(kPlain / kMiB);
    const TScene scene(Concat(SwfHeader('C', 10, static_cast<std::uint32_t>(8 + kPlain)), stream), true, false);
    TChildSetup setup;
    setup.freshProcess = true;
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.Describe();
    ASSERT_FALSE(outcome.failureKind) << outcome.Describe();

    ASSERT_EQ(fs::file_size(scene.output), 8 + kPlain);
    std::ifstream written(scene.output, std::ios::binary);
    Bytes header(8);
    written.read(reinterpret_cast<char*>(header.data()), 8);
    Bytes expectedHeader(scene.inputBytes.begin(), scene.inputBytes.begin() + 8);
    expectedHeader[0] = 'F';
    EXPECT_EQ(header, expectedHeader);
    Bytes chunk(4 * kMiB);
    std::uint64_t zeros = 0;
    while (written.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size())) ||
           written.gcount() > 0) {
        const auto got = static_cast<std::size_t>(written.gcount());
        zeros +=
            static_cast<std::uint64_t>(std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got), 0));
    }
    EXPECT_EQ(zeros, kPlain);

    const std::uint64_t peak = static_cast<std::uint64_t>(outcome.maxRssKiB) * 1024;
    const std::uint64_t bound = 64 * kMiB;
    std::cout << "[figures] 1 GiB of zeros from " << stream.size() << " bytes: peak resident set " << peak / 1024
              << " KiB, bound " << bound / 1024 << " KiB\n";
    if (!kUnderAddressSanitizer) {
        EXPECT_LE(peak, bound);
    }
}

// ---- A 4 MiB movie whose body inflates to 4.1 GiB, past the 2^32 - 1 bytes an SWF's length field
// can count. It fails once the body passes the limit, with the format's failure, not the file
// system's: a file-size limit just above the longest file an SWF can be would turn one more block
// into a write error. Nothing is left of what was written. The same construction at 64 MiB converts
// under the same limit.

struct TBombRow {
    const char* name;
    std::uint64_t plainLength;
    bool fits;
};

class BombPastTheFormatLimit : public testing::TestWithParam<TBombRow> {};

TEST_P(BombPastTheFormatLimit, FailsOnlyPastTheLimitAndBeforeWritingTheBody) {
    const TBombRow& row = GetParam();
    const Bytes stream = ZerosZlibStreamOfLength(row.plainLength);
    // The length field cannot say more; the guess it gives is the largest there is.
    const TScene scene(Concat(SwfHeader('C', 10, 0xFFFFFFFFu), stream), true);
    TChildSetup setup;
    setup.freshProcess = true;
    setup.prepare = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { 0xFFFFFFFFu + 64 * kMiB, 0xFFFFFFFFu + 64 * kMiB };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const auto start = std::chrono::steady_clock::now();
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "[figures] " << row.name << ": " << stream.size() << " bytes inflating to " << row.plainLength
              << ", ended after " << took.count() << " s, peak resident set " << outcome.maxRssKiB << " KiB\n";
    if (row.fits) {
        ExpectConverted(scene, outcome);
    } else {
        ExpectFailureReport(outcome, "EDecompressionError", swfconv::kZlibErrorMessage);
        ExpectNothingLost(scene);
    }
}

const TBombRow kBombRows[] = {
    {.name = "Inflating4200MiB", .plainLength = std::uint64_t{4200} << 20, .fits = false},
    {.name = "Inflating64MiBConverts", .plainLength = std::uint64_t{64} << 20, .fits = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, BombPastTheFormatLimit, ::testing::ValuesIn(kBombRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
