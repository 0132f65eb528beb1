#pragma once

// zlib's own one-shot and streaming calls: an oracle independent of the core's codec.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytes.h"

namespace swfconv::test {

// compress2 at level 9, as the core packs. Raises std::runtime_error when zlib fails.
Bytes ZlibCompress(const Bytes& plain);
// The content of the zlib stream at the start of data, and in consumed the stream's length.
// Nothing when zlib cannot reach the stream's end from these bytes.
std::optional<Bytes> InflateWithZlib(const std::uint8_t* data, std::size_t size, std::size_t* consumed = nullptr);
// As InflateWithZlib for a stream that must be complete: raises std::runtime_error where it is not.
Bytes ZlibInflate(const Bytes& stream, std::size_t* consumed = nullptr);
// A zlib stream of mebibytes MiB of zeros, about 1 KiB per MiB. Built by repeating the bytes that
// zlib gives for one MiB after a full flush (which resets its state, so every MiB gives the same
// bytes): a gibibyte is ready at once instead of after seconds of deflate.
Bytes ZerosZlibStream(std::size_t mebibytes);
// A zlib stream of length zero bytes, built the same way with the rest after the whole mebibytes
// in a final block of its own: the longest body an SWF can hold, or one byte more, in about 4 MiB.
Bytes ZerosZlibStreamOfLength(std::uint64_t length);

}  // namespace swfconv::test
