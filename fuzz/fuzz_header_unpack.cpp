// Arbitrary bytes as the start of an SWF file: the header is read and classified, and the bytes
// after it go through the unpacker, with and without the header's length as the sizing guess.
// Beyond crashes and sanitizer findings it checks that the classification follows the signature,
// that the unpacker agrees with zlib itself, that the guess never changes the result, and that
// whatever unpacks packs and unpacks back to itself.

#include <algorithm>
#include <cstring>
#include <string>

#include "body_codec.h"
#include "failures.h"
#include "fuzz_support.h"
#include "memory_blocks.h"
#include "memory_stream.h"
#include "swf_header.h"
#include "zlib_oracle.h"

using namespace swfconv;

namespace {

bool Same(const TByteBuffer& buffer, const std::uint8_t* data, std::size_t size) {
    return buffer.Size() == size && (size == 0 || std::memcmp(buffer.Data(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream file;
    file.Write(data, static_cast<std::int64_t>(size));
    file.SetPosition(0);
    TSwfHeader header;
    ReadSwfHeader(file, header);
    for (std::size_t i = 0; i < TSwfHeader::kSize; ++i) {
        FUZZ_REQUIRE(header.bytes[i] == (i < size ? data[i] : 0));
    }
    const TSwfForm form = ClassifySwfHeader(header);
    const bool signature = size >= 3 && data[1] == 'W' && data[2] == 'S';
    FUZZ_REQUIRE(form == (signature && data[0] == 'F'   ? sfUncompressed
                          : signature && data[0] == 'C' ? sfCompressed
                                                        : sfNotSwf));

    const std::size_t headerLength = std::min(size, TSwfHeader::kSize);
    const std::uint8_t* body = data + headerLength;
    const std::size_t bodyLength = size - headerLength;
    const std::uint32_t claim = header.FileLength();
    const auto expected = test::InflateWithZlib(body, bodyLength);
    try {
        const TByteBuffer whole = ZlibUnpackBuffer(body, bodyLength);
        FUZZ_REQUIRE(expected && Same(whole, expected->data(), expected->size()));
        // The same stream in blocks cut where the length field says: the same content.
        TMemoryBlockSource blocks({body, bodyLength}, 1 + claim % 4099);
        TMemoryBlockSink cut;
        WriteDecompressedBody(blocks, cut);
        const TByteBuffer inBlocks = cut.Take();
        FUZZ_REQUIRE(Same(inBlocks, whole.Data(), whole.Size()));

        const TByteBuffer packed = ZlibPackBuffer(whole.Data(), whole.Size());
        FUZZ_REQUIRE(packed.Size() >= 8 && packed.Data()[0] == 0x78 && packed.Data()[1] == 0xDA);
        const TByteBuffer back = ZlibUnpackBuffer(packed.Data(), packed.Size());
        FUZZ_REQUIRE(Same(back, whole.Data(), whole.Size()));
    } catch (const EDecompressionError& failure) {
        // Corrupt for the codec must be corrupt for zlib too, and say so in its one word.
        FUZZ_REQUIRE(!expected);
        FUZZ_REQUIRE(failure.Message() == kZlibErrorMessage);
    }
    return 0;
}
