/*
 * Checks reading, classifying and writing the eight-byte SWF header against literal bytes. The
 * table rows pass through HeaderFromFile, so each file is read by ReadSwfHeader before
 * ClassifySwfHeader judges it. The other reading tests call ReadSwfHeader directly, because they
 * need a header filled beforehand or the stream's position afterwards.
 */
#include <gtest/gtest.h>

#include "bytes.h"
#include "memory_stream.h"
#include "named_row.h"
#include "streams.h"
#include "swf_header.h"

namespace swfconv {
namespace {

using test::Bytes;
using test::PrintTo;
using test::StreamOf;
using test::ToBytes;

// A file shorter than eight bytes is allowed: the bytes it cannot fill keep the values of a fresh
// header.
TSwfHeader HeaderFromFile(const Bytes& bytes) {
    TMemoryStream stream = StreamOf(bytes);
    TSwfHeader header;
    ReadSwfHeader(stream, header);
    return header;
}

struct TClassifyCase {
    const char* name;
    Bytes file;
    TSwfForm expected;
};

class ClassifySwfHeaderTest : public ::testing::TestWithParam<TClassifyCase> {};

TEST_P(ClassifySwfHeaderTest, ClassifiesByExactSignature) {
    EXPECT_EQ(ClassifySwfHeader(HeaderFromFile(GetParam().file)), GetParam().expected);
}

// The first three bytes alone decide. Version and length take extreme values without changing the
// form: CwsLengthFarFromSize states 0x7fffffff in a file of eight bytes. FWS alone is enough, but
// FW is not.
const TClassifyCase kClassifyRows[] = {
    {.name = "FwsVersion10", .file = ToBytes("FWS\x0a\x10\x00\x00\x00"), .expected = sfUncompressed},
    {.name = "FwsVersion1LengthZero", .file = ToBytes("FWS\x01\0\0\0\0"), .expected = sfUncompressed},
    {.name = "FwsVersion255LengthMax", .file = ToBytes("FWS\xff\xff\xff\xff\xff"), .expected = sfUncompressed},
    {.name = "CwsVersion6", .file = ToBytes("CWS\x06\x33\x05\x00\x00\x78\xda"), .expected = sfCompressed},
    {.name = "CwsLengthFarFromSize", .file = ToBytes("CWS\x20\xff\xff\xff\x7f"), .expected = sfCompressed},
    {.name = "FwsThreeBytesOnly", .file = ToBytes("FWS"), .expected = sfUncompressed},
    {.name = "LowerCaseFws", .file = ToBytes("fws\x0a\x10\x00\x00\x00"), .expected = sfNotSwf},
    {.name = "LowerCaseCws", .file = ToBytes("cws\x0a\x10\x00\x00\x00"), .expected = sfNotSwf},
    {.name = "Zws", .file = ToBytes("ZWS\x0d\x10\x00\x00\x00"), .expected = sfNotSwf},
    {.name = "Fwx", .file = ToBytes("FWX\x0a\x10\x00\x00\x00"), .expected = sfNotSwf},
    {.name = "Gif", .file = ToBytes("GIF89a\x01\x00"), .expected = sfNotSwf},
    {.name = "EmptyFile", .file = Bytes{}, .expected = sfNotSwf},
    {.name = "OneByte", .file = ToBytes("F"), .expected = sfNotSwf},
    {.name = "TwoBytes", .file = ToBytes("FW"), .expected = sfNotSwf},
    {.name = "TwoBytesOfTheCompressedSignature", .file = ToBytes("CW"), .expected = sfNotSwf},
};

// Each row's printed form becomes part of its test's name, so the rows must print as distinct
// names of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ClassifySwfHeaderTest, ::testing::ValuesIn(kClassifyRows),
                         ::testing::PrintToStringParamName());

TEST(ReadSwfHeaderTest, LeavesBytesBeyondTheEndAsTheyWere) {
    TMemoryStream stream = StreamOf(ToBytes("CWS"));
    TSwfHeader header;
    // A marker behind the three bytes the stream holds; it shows that a short read does not clear
    // the rest.
    header.bytes[6] = 0x77;
    ReadSwfHeader(stream, header);
    EXPECT_EQ(header.bytes, (std::array<std::uint8_t, 8>{'C', 'W', 'S', 0, 0, 0, 0x77, 0}));
}

TEST(ReadSwfHeaderTest, ReadsFromThePositionAndDecodesTheLittleEndianLength) {
    // Reading starts at 2, behind xx, and takes eight bytes, which ends at 10 before rest. The
    // length bytes 78 56 34 12 stand lowest first, hence 0x12345678.
    TMemoryStream stream = StreamOf(ToBytes("xxFWS\x07\x78\x56\x34\x12rest"), 2);
    TSwfHeader header;
    ReadSwfHeader(stream, header);
    EXPECT_EQ(header.Version(), 7);
    EXPECT_EQ(header.FileLength(), 0x12345678u);
    EXPECT_EQ(stream.Position(), 10);
}

TEST(WriteSwfHeaderTest, WritesAllEightBytesAsTheyStand) {
    TSwfHeader header = HeaderFromFile(ToBytes("FWS\x01\x00\x00\x00\x00"));
    // Only the first letter changes, from F to C; the length of zero must come out as it is, not
    // corrected by the writer.
    header.bytes[TSwfHeader::kFormLetter] = kCompressedLetter;
    TMemoryStream out;
    WriteSwfHeader(out, header);
    ASSERT_EQ(out.Size(), 8);
    EXPECT_EQ(Bytes(out.Memory(), out.Memory() + 8), ToBytes("CWS\x01\0\0\0\0"));
}

}  // namespace
}  // namespace swfconv
