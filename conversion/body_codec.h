#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffer.h"
#include "memory_stream.h"
#include "progress.h"
#include "stream.h"

namespace swfconv {

// The longest plain body an SWF can have: its 32-bit length field counts the 8 header bytes too.
inline constexpr std::uint64_t kMaxPlainBodyLength = 0xFFFFFFFFu - 8;

// The complete zlib stream (level 9, 32 KiB window, memory level 8, default strategy) of the
// input. Raises ECompressionError ("Fehler") on a zlib error, EOutOfMemory when a buffer cannot
// be had. progress, if given, is advanced over the input taken, a step at a time, in the stage
// the caller began, and may raise TConversionCancelled between steps.
TByteBuffer ZlibPackBuffer(const std::uint8_t* input, std::size_t inputLength, TProgressMeter* progress = nullptr);

// The decompressed content of the zlib stream at the start of input; bytes after the stream's end
// are ignored. expectedLength, when known, sizes the first output buffer; it is only a guess and
// is bounded by what the input could possibly expand to. Raises EDecompressionError ("Fehler")
// for a corrupt, truncated or dictionary-needing stream and, the moment it would yield a byte past
// kMaxPlainBodyLength, for content no SWF can hold; EOutOfMemory when a buffer cannot be had.
// progress as for ZlibPackBuffer.
TByteBuffer ZlibUnpackBuffer(const std::uint8_t* input, std::size_t inputLength, std::size_t expectedLength = 0,
                             TProgressMeter* progress = nullptr);

// Compresses the whole body, then writes the zlib stream to output. With progress, compressing and
// writing are its next two stages, and the stream is written in pieces with the progress between.
void WriteCompressedBody(const TMemoryStream& body, TStream& output, TProgressMeter* progress = nullptr);

// Decompresses the body from its position to its end, then writes the content to output; an empty
// remainder writes nothing and begins no stage. expectedLength is passed on as a sizing guess.
// progress as for WriteCompressedBody.
void WriteDecompressedBody(TMemoryStream& body, TStream& output, std::size_t expectedLength = 0,
                           TProgressMeter* progress = nullptr);

}  // namespace swfconv
