#pragma once

#include <cstddef>
#include <cstdint>

#include "block_stream.h"
#include "byte_buffer.h"
#include "progress.h"

namespace swfconv {

// The longest plain body an SWF can have: its 32-bit length field counts the 8 header bytes too.
inline constexpr std::uint64_t kMaxPlainBodyLength = 0xFFFFFFFFu - 8;

// Compresses the whole body into output as one zlib stream (level 9, 32 KiB window, memory level
// 8, default strategy), block by block as they come, and finishes output: the bytes are those of
// a single call on the whole body, however it is cut into blocks. Raises ECompressionError
// ("Fehler") on a zlib error, EOutOfMemory where zlib's state cannot be had, and what body and
// output raise. progress, if given, is advanced over the body taken, a step at a time, in the stage
// the caller began, and may raise TConversionCancelled between steps.
void WriteCompressedBody(TBlockSource& body, TBlockSink& output, TProgressMeter* progress = nullptr);

// Decompresses the zlib stream at the start of body into output, block by block, and finishes
// output; an empty body writes nothing. Bytes after the stream's end are ignored and not read.
// Raises EDecompressionError ("Fehler") for a corrupt, truncated or dictionary-needing stream and,
// before it gives a byte past kMaxPlainBodyLength, for content no SWF can hold; otherwise as
// WriteCompressedBody.
void WriteDecompressedBody(TBlockSource& body, TBlockSink& output, TProgressMeter* progress = nullptr);

// The complete zlib stream of the input, as WriteCompressedBody makes it, in a buffer of its own.
// Raises as WriteCompressedBody, EOutOfMemory where the buffer cannot grow.
TByteBuffer ZlibPackBuffer(const std::uint8_t* input, std::size_t inputLength);

// The decompressed content of the zlib stream at the start of input, in a buffer of its own.
// Raises as WriteDecompressedBody, EOutOfMemory where the buffer cannot grow.
TByteBuffer ZlibUnpackBuffer(const std::uint8_t* input, std::size_t inputLength);

}  // namespace swfconv
