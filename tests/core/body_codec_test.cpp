/*
 * Checks the zlib packing and unpacking of bodies against stored reference streams, damaged
 * streams and bodies at the 4 GiB limit. Pack and Unpack wrap the buffer functions and give plain
 * Bytes that gtest can compare, and the parameterised suites run once for each row of the table
 * that follows them. Damaged or oversized input must end in an EDecompressionError, not in a
 * shortened result. The last tests go through the stream functions, which differ in where they
 * start: compression takes the whole input, decompression only what lies behind the position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "body_codec.h"
#include "bytes.h"
#include "failures.h"
#include "files.h"
#include "fixtures.h"
#include "memory_stream.h"
#include "named_row.h"
#include "streams.h"
#include "system_memory.h"
#include "zlib_oracle.h"

namespace swfconv {
namespace {

using test::Bytes;
using test::CodecFixture;
using test::PrintTo;
using test::ReadBytes;
using test::StreamOf;

// Copies the bytes out, so the result outlives the temporary buffer that Pack and Unpack hand in.
Bytes AsBytes(const TByteBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

Bytes Pack(const Bytes& body) {
    return AsBytes(ZlibPackBuffer(body.data(), body.size()));
}

// The length is only a hint for the buffer; a wrong one must not change the result.
Bytes Unpack(const Bytes& stream, std::size_t expectedLength = 0) {
    return AsBytes(ZlibUnpackBuffer(stream.data(), stream.size(), expectedLength));
}

// Bodies with their zlib streams as Python's zlib binding makes them at level 9.
struct TReferenceBody {
    // Of the fixtures <name>.body and <name>.zlib9.
    const char* name;
};

class ReferenceBodyTest : public ::testing::TestWithParam<TReferenceBody> {
protected:
    Bytes Body() const { return ReadBytes(CodecFixture(std::string(GetParam().name) + ".body")); }
    Bytes Reference() const { return ReadBytes(CodecFixture(std::string(GetParam().name) + ".zlib9")); }
};

// Stricter than a round trip: another compression level could give a valid stream that still
// unpacks, yet fail here.
TEST_P(ReferenceBodyTest, PacksByteForByteLikeAnIndependentEncoder) {
    EXPECT_EQ(Pack(Body()), Reference());
}

// Starts from the stored stream, so an error that Pack and Unpack share cannot cancel itself out.
TEST_P(ReferenceBodyTest, UnpacksTheReferenceStream) {
    EXPECT_EQ(Unpack(Reference()), Body());
}

TEST_P(ReferenceBodyTest, UnpacksWhateverTheLengthGuess) {
    const Bytes body = Body();
    // Too small, exact and too large guesses. 0xFFFFFFF7 is 2^32 - 1 - 8, the longest body a
    // header can describe, here claimed for a small one.
    for (const std::size_t guess :
         {std::size_t{0}, std::size_t{1}, body.size(), body.size() + 1, std::size_t{0xFFFFFFF7}}) {
        EXPECT_EQ(Unpack(Reference(), guess), body) << "guess " << guess;
    }
}

// A new row needs both of its fixture files; its name also becomes part of the test's name, so it
// must be unique.
const TReferenceBody kReferenceBodies[] = {
    {.name = "empty"}, {.name = "single"}, {.name = "text"}, {.name = "random"}, {.name = "zeros"}, {.name = "pattern"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, ReferenceBodyTest, ::testing::ValuesIn(kReferenceBodies),
                         ::testing::PrintToStringParamName());

// Two header bytes, two bytes for an empty final block, then the Adler-32 checksum, which is 1 for
// no data.
TEST(ZlibPackBufferTest, EmptyBodyIsTheEightByteStreamOfNoData) {
    EXPECT_EQ(Pack({}), (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

// The upper bound divides whole numbers, so random.body needs at least 200 bytes for both bounds
// to be met together.
TEST(ZlibPackBufferTest, IncompressibleBodyGrowsSlightlyAndRoundTrips) {
    const Bytes body = ReadBytes(CodecFixture("random.body"));
    const Bytes packed = Pack(body);
    EXPECT_GT(packed.size(), body.size());
    EXPECT_LT(packed.size(), body.size() + body.size() / 100);
    EXPECT_EQ(Unpack(packed), body);
}

// 64 MiB of one byte value must pack to under 134,217 bytes. Unpacking then starts from a guess of
// 1, so the buffer has to grow all the way to the full size.
TEST(ZlibUnpackBufferTest, HighlyRepetitiveBodyExpandsInFullFromASmallGuess) {
    const Bytes body(64 * 1024 * 1024, 0x5A);
    const Bytes packed = Pack(body);
    ASSERT_LT(packed.size(), body.size() / 500);
    EXPECT_EQ(Unpack(packed, 1), body);
}

// The trailer contains 78 DA 03, the way an empty stream begins, so the unpacker must stop at the
// first end and not start on a second stream.
TEST(ZlibUnpackBufferTest, IgnoresBytesAfterTheEndOfTheStream) {
    Bytes stream = ReadBytes(CodecFixture("text.zlib9"));
    const Bytes trailer = test::ToBytes("trailing garbage \x78\xda\x03\x00");
    stream.insert(stream.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(Unpack(stream), ReadBytes(CodecFixture("text.body")));
}

struct TCorruptCase {
    const char* name;
    Bytes (*damage)(Bytes stream);
};

class CorruptStreamTest : public ::testing::TestWithParam<TCorruptCase> {};

// A failure of another type is not caught here and fails the test by itself.
TEST_P(CorruptStreamTest, FailsWithDecompressionError) {
    const Bytes stream = GetParam().damage(ReadBytes(CodecFixture("text.zlib9")));
    try {
        Unpack(stream);
        FAIL() << "no failure";
    } catch (const EDecompressionError& failure) {
        EXPECT_EQ(failure.Message(), "Fehler");
        EXPECT_STREQ(failure.KindName(), "EDecompressionError");
    }
}

// Only for keep up to the present size; beyond it, resize would append zeros instead of cutting.
Bytes Cut(Bytes s, std::size_t keep) {
    s.resize(keep);
    return s;
}

// Inverts the bits set in mask; at() throws if the fixture is too short for the position.
Bytes Flip(Bytes s, std::size_t at, std::uint8_t mask) {
    s.at(at) ^= mask;
    return s;
}

// A zlib stream is a two-byte header, the deflate data and a four-byte Adler-32 of the plain body.
// The rows damage each of these parts; the last one drops its argument and brings a stream of its
// own.
const TCorruptCase kCorruptRows[] = {
    {.name = "Empty", .damage = [](Bytes s) { return Cut(s, 0); }},
    {.name = "HeaderOnly", .damage = [](Bytes s) { return Cut(s, 2); }},
    {.name = "CutInTheMiddle", .damage = [](Bytes s) { return Cut(s, s.size() / 2); }},
    {.name = "MissingAdler", .damage = [](Bytes s) { return Cut(s, s.size() - 4); }},
    {.name = "MissingLastByte", .damage = [](Bytes s) { return Cut(s, s.size() - 1); }},
    {.name = "NotDeflateMethod", .damage = [](Bytes s) { return Flip(s, 0, 0x01); }},
    {.name = "WindowTooLarge",
     .damage =
         [](Bytes s) {
             // 0x88 asks for a 64 KiB window, twice what zlib allows. 0x881C is 34844 = 31 * 1124,
             // so the header's check bits are right and only the window size can be refused.
             s[0] = 0x88;
             s[1] = 0x1C;
             return s;
         }},
    {.name = "BadCheckBits", .damage = [](Bytes s) { return Flip(s, 1, 0x01); }},
    {.name = "FlippedDeflateBitNearStart", .damage = [](Bytes s) { return Flip(s, 5, 0x10); }},
    {.name = "FlippedDeflateBitInMiddle", .damage = [](Bytes s) { return Flip(s, s.size() / 2, 0x04); }},
    {.name = "FlippedAdler", .damage = [](Bytes s) { return Flip(s, s.size() - 2, 0x80); }},
    {.name = "PresetDictionary", .damage = [](Bytes) { return ReadBytes(CodecFixture("dictionary.zlib")); }},
};

INSTANTIATE_TEST_SUITE_P(Damage, CorruptStreamTest, ::testing::ValuesIn(kCorruptRows),
                         ::testing::PrintToStringParamName());

// ---- The longest body an SWF can describe, 2^32 - 1 - 8 bytes, and one byte more. A 32-bit
// process runs out of address space long before either.
#if SIZE_MAX > 0xFFFFFFFFu

struct TFormatLimitRow {
    const char* name;
    std::uint64_t contentLength;
    std::size_t expectedLength;  // the guess, as the run takes it from the length field
    bool fits;
};

class BodyAtTheFormatLimitTest : public ::testing::TestWithParam<TFormatLimitRow> {};

// Compares 1 MiB at a time with one block of zeros, which spares a second 4 GiB buffer. The last
// piece is cut to what remains: 2^32 - 9 bytes make 4095 whole blocks and one of 1,048,567.
bool AllZero(const TByteBuffer& buffer) {
    static const Bytes zeros(std::size_t{1} << 20, 0);
    for (std::size_t at = 0; at < buffer.Size(); at += zeros.size()) {
        if (std::memcmp(buffer.Data() + at, zeros.data(), std::min(zeros.size(), buffer.Size() - at)) != 0) {
            return false;
        }
    }
    return true;
}

TEST_P(BodyAtTheFormatLimitTest, UnpacksUpToTheLimitAndNotOneBytePast) {
    const TFormatLimitRow& row = GetParam();
    // The whole content is held at once: where the machine cannot give that, say so.
    const auto available = system_memory::AvailableBytes();
    // Too little memory fails the test rather than skipping it; where the system gives no figure,
    // the test goes ahead.
    ASSERT_TRUE(!available || *available > kMaxPlainBodyLength + (std::uint64_t{512} << 20))
        << "needs 4.5 GiB of available memory; the system has " << (available.value_or(0) >> 20) << " MiB";
    const Bytes stream = test::ZerosZlibStreamOfLength(row.contentLength);
    if (row.fits) {
        const TByteBuffer content = ZlibUnpackBuffer(stream.data(), stream.size(), row.expectedLength);
        ASSERT_EQ(content.Size(), row.contentLength);
        EXPECT_TRUE(AllZero(content));
        return;
    }
    try {
        ZlibUnpackBuffer(stream.data(), stream.size(), row.expectedLength);
        FAIL() << "a body past the limit was unpacked";
    } catch (const EDecompressionError& failure) {
        EXPECT_EQ(failure.Message(), "Fehler");
    }
}

const TFormatLimitRow kFormatLimitRows[] = {
    {.name = "EndingExactlyAtTheLimitUnpacksWhole",
     .contentLength = kMaxPlainBodyLength,
     .expectedLength = static_cast<std::size_t>(kMaxPlainBodyLength),
     .fits = true},
    // Grown from a small buffer, step by step, up to the limit and no further.
    {.name = "OneBytePastTheLimitFailsWithoutAGuess",
     .contentLength = kMaxPlainBodyLength + 1,
     .expectedLength = 0,
     .fits = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, BodyAtTheFormatLimitTest, ::testing::ValuesIn(kFormatLimitRows),
                         ::testing::PrintToStringParamName());

#endif

// Reading from the position instead would find nothing and write the eight-byte stream of an empty
// body.
TEST(WriteBodyTest, CompressesTheWholeBodyWhateverItsPosition) {
    const Bytes body = ReadBytes(CodecFixture("text.body"));
    // At its end: the whole body counts, wherever the position stands.
    TMemoryStream in = StreamOf(body, static_cast<std::int64_t>(body.size()));
    TMemoryStream out;
    WriteCompressedBody(in, out);
    EXPECT_EQ(Bytes(out.Memory(), out.Memory() + out.Size()), ReadBytes(CodecFixture("text.zlib9")));
}

TEST(WriteBodyTest, DecompressesFromThePositionToTheEnd) {
    const Bytes stream = ReadBytes(CodecFixture("text.zlib9"));
    // Position 4 lies just behind "skip"; from 0 on, the unpacker would take those letters for a
    // zlib header.
    TMemoryStream in = StreamOf(test::Concat(test::ToBytes("skip"), stream), 4);
    TMemoryStream out;
    WriteDecompressedBody(in, out);
    EXPECT_EQ(Bytes(out.Memory(), out.Memory() + out.Size()), ReadBytes(CodecFixture("text.body")));
}

// ZlibUnpackBuffer refuses zero bytes (the "Empty" row above), so the stream function must accept
// an empty rest on its own.
TEST(WriteBodyTest, EmptyCompressedBodyWritesNothing) {
    TMemoryStream in;
    TMemoryStream out;
    WriteDecompressedBody(in, out);
    EXPECT_EQ(out.Size(), 0);
}

}  // namespace
}  // namespace swfconv
