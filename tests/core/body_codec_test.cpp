/*
 * Checks how movie bodies are packed into zlib streams and unpacked again, against fixture pairs
 * from another encoder. Pack and Unpack wrap the whole-buffer calls; InBlocks drives the body
 * routines through a source that lends pieces and a sink that collects them, and the bytes must
 * match either way. Damaged streams must end in EDecompressionError, while bytes after a finished
 * stream are ignored. The last part brings its own sink and source, to measure output too long to
 * keep and to count the blocks taken.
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
#include "memory_blocks.h"
#include "named_row.h"
#include "zlib_oracle.h"

namespace swfconv {
namespace {

using test::Bytes;
using test::CodecFixture;
using test::PrintTo;
using test::ReadBytes;

Bytes AsBytes(const TByteBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

Bytes Pack(const Bytes& body) {
    return AsBytes(ZlibPackBuffer(body.data(), body.size()));
}

Bytes Unpack(const Bytes& stream) {
    return AsBytes(ZlibUnpackBuffer(stream.data(), stream.size()));
}

// What a body routine writes for bytes lent in blocks of blockSize.
template <typename Routine>
Bytes InBlocks(Routine routine, const Bytes& bytes, std::size_t blockSize) {
    TMemoryBlockSource source(bytes, blockSize);
    TMemoryBlockSink sink;
    // Default arguments are lost when a function is called through a template parameter, so the
    // third argument is written out here.
    routine(source, sink, nullptr);
    return AsBytes(sink.Take());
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

TEST_P(ReferenceBodyTest, PacksByteForByteLikeAnIndependentEncoder) {
    EXPECT_EQ(Pack(Body()), Reference());
}

TEST_P(ReferenceBodyTest, UnpacksTheReferenceStream) {
    EXPECT_EQ(Unpack(Reference()), Body());
}

// zlib's output does not depend on how its input is cut into calls: neither may ours.
TEST_P(ReferenceBodyTest, GivesTheSameBytesWhateverTheBlocks) {
    const Bytes body = Body();
    const Bytes reference = Reference();
    // The + 1 keeps the last size above zero for the empty body (0 / 3 + 1 = 1) and cuts the body
    // into at most three blocks: 10 bytes give blocks of 4, 4 and 2. Size 1 splits even the
    // stream's header and checksum.
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, body.size() / 3 + 1}) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        EXPECT_EQ(InBlocks(WriteCompressedBody, body, blockSize), reference);
        EXPECT_EQ(InBlocks(WriteDecompressedBody, reference, blockSize), body);
    }
}

const TReferenceBody kReferenceBodies[] = {
    {.name = "empty"}, {.name = "single"}, {.name = "text"}, {.name = "random"}, {.name = "zeros"}, {.name = "pattern"},
};

// The printed row becomes the test's name, for which GoogleTest accepts only unique names of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Bodies, ReferenceBodyTest, ::testing::ValuesIn(kReferenceBodies),
                         ::testing::PrintToStringParamName());

// Two header bytes, two of deflate data for one empty last block, and four of Adler-32 checksum,
// which is 1 when nothing was summed.
TEST(ZlibPackBufferTest, EmptyBodyIsTheEightByteStreamOfNoData) {
    EXPECT_EQ(Pack({}), (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(ZlibPackBufferTest, IncompressibleBodyGrowsSlightlyAndRoundTrips) {
    const Bytes body = ReadBytes(CodecFixture("random.body"));
    const Bytes packed = Pack(body);
    EXPECT_GT(packed.size(), body.size());
    EXPECT_LT(packed.size(), body.size() + body.size() / 100);
    EXPECT_EQ(Unpack(packed), body);
}

TEST(ZlibUnpackBufferTest, HighlyRepetitiveBodyExpandsInFull) {
    const Bytes body(64 * 1024 * 1024, 0x5A);
    const Bytes packed = Pack(body);
    // The bound is 67108864 / 500, or 134217 bytes, so the unpacking below has to grow its output
    // more than 500 times over its input.
    ASSERT_LT(packed.size(), body.size() / 500);
    EXPECT_EQ(Unpack(packed), body);
}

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

TEST_P(CorruptStreamTest, FailsWithDecompressionError) {
    const Bytes stream = GetParam().damage(ReadBytes(CodecFixture("text.zlib9")));
    // Not EXPECT_THROW, since message and kind name are checked too. FAIL leaves the test if
    // Unpack returns; an exception of another type escapes and fails the test as well.
    try {
        Unpack(stream);
        FAIL() << "no failure";
    } catch (const EDecompressionError& failure) {
        EXPECT_EQ(failure.Message(), "Fehler");
        EXPECT_STREQ(failure.KindName(), "EDecompressionError");
    }
}

Bytes Cut(Bytes s, std::size_t keep) {
    s.resize(keep);
    return s;
}

// Inverts the bits set in mask; at() throws for a position past the end instead of writing there.
Bytes Flip(Bytes s, std::size_t at, std::uint8_t mask) {
    s.at(at) ^= mask;
    return s;
}

// The stream is two header bytes, deflate data and four checksum bytes. Cutting 4 bytes thus
// leaves all the data without its checksum, and size - 2 hits the checksum's third byte. The last
// row ignores its argument and reads another fixture.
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
             // The low four bits still say method 8, deflate, but the high four ask for a window
             // of 2^(8 + 8) = 65536 bytes, twice the maximum. 0x1C keeps the header a multiple of
             // 31 (0x881C = 34844 = 31 * 1124), so the check bits pass and only the window is
             // wrong.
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

// ---- The longest body an SWF can describe, 2^32 - 1 - 8 bytes, and one byte more, streamed
// through a sink that keeps nothing: no address space needs to hold either.

// Counts the output and checks that it is all zeros, a block of room at a time.
class TZeroCountingSink final : public TBlockSink {
public:
    std::span<std::uint8_t> Room() override { return room_; }
    // count must not exceed the room lent. The used part is set back to 0xEE after the check, so
    // that bytes reported but never written show up as non-zero instead of passing as zeros left
    // from the block before.
    void Fill(std::size_t count) override {
        allZero_ = allZero_ && std::all_of(room_.begin(), room_.begin() + count, [](std::uint8_t b) { return b == 0; });
        std::fill_n(room_.begin(), count, 0xEE);
        length += count;
    }
    void Finish() override { finished = true; }

    std::uint64_t length = 0;
    bool finished = false;
    bool AllZero() const { return allZero_; }

private:
    Bytes room_ = Bytes(std::size_t{1} << 20, 0xEE);
    bool allZero_ = true;
};

struct TFormatLimitRow {
    const char* name;
    std::uint64_t contentLength;
    bool fits;
};

class BodyAtTheFormatLimitTest : public ::testing::TestWithParam<TFormatLimitRow> {};

TEST_P(BodyAtTheFormatLimitTest, UnpacksUpToTheLimitAndNotOneBytePast) {
    const TFormatLimitRow& row = GetParam();
    const Bytes stream = test::ZerosZlibStreamOfLength(row.contentLength);
    TMemoryBlockSource body(stream, 1 << 16);
    TZeroCountingSink output;
    if (row.fits) {
        WriteDecompressedBody(body, output);
        EXPECT_EQ(output.length, row.contentLength);
        EXPECT_TRUE(output.AllZero());
        EXPECT_TRUE(output.finished);
        return;
    }
    try {
        WriteDecompressedBody(body, output);
        FAIL() << "a body past the limit was unpacked";
    } catch (const EDecompressionError& failure) {
        EXPECT_EQ(failure.Message(), "Fehler");
    }
    // The sink lives outside the try block, so what it received before the throw can still be
    // examined.
    EXPECT_EQ(output.length, kMaxPlainBodyLength) << "not one byte past the limit reaches the output";
    EXPECT_FALSE(output.finished);
}

// With the eight header bytes the first row makes a file of 4294967295 bytes, the largest number a
// four-byte length field holds.
const TFormatLimitRow kFormatLimitRows[] = {
    {.name = "EndingExactlyAtTheLimitUnpacksWhole", .contentLength = kMaxPlainBodyLength, .fits = true},
    {.name = "OneBytePastTheLimitFails", .contentLength = kMaxPlainBodyLength + 1, .fits = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, BodyAtTheFormatLimitTest, ::testing::ValuesIn(kFormatLimitRows),
                         ::testing::PrintToStringParamName());

// Lends a body in blocks and counts how many it was asked for.
class TCountingSource final : public TBlockSource {
public:
    TCountingSource(const Bytes& bytes, std::size_t blockSize) : blocks_(bytes, blockSize) {}
    std::span<const std::uint8_t> NextBlock() override {
        ++taken;
        return blocks_.NextBlock();
    }
    int taken = 0;

private:
    TMemoryBlockSource blocks_;
};

TEST(WriteBodyTest, StopsTakingBlocksOnceTheStreamHasEnded) {
    const Bytes stream = ReadBytes(CodecFixture("text.zlib9"));
    // The stream, then a hundred blocks that are no part of it.
    const Bytes body = test::Concat(stream, Bytes(100 * stream.size(), 0xAB));
    // Blocks as long as the stream put all of it in the first one. Reading everything would take
    // 101; the bound of 2 allows a single block beyond the end.
    TCountingSource source(body, stream.size());
    TMemoryBlockSink out;
    WriteDecompressedBody(source, out);
    EXPECT_EQ(AsBytes(out.Take()), ReadBytes(CodecFixture("text.body")));
    EXPECT_LE(source.taken, 2);
}

// Unlike ZlibUnpackBuffer, which fails on an empty stream, the block routine takes a source
// without any bytes as an empty body.
TEST(WriteBodyTest, EmptyCompressedBodyWritesNothing) {
    EXPECT_TRUE(InBlocks(WriteDecompressedBody, {}, 0).empty());
}

}  // namespace
}  // namespace swfconv
