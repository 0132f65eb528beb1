#pragma once

// What both fuzzers share: a loud stop for a broken invariant, and zlib's own streaming inflate
// as the oracle the codec's result is held against.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace fuzzsupport {

// A broken invariant is a finding: say which, then abort so libFuzzer saves the input.
#define FUZZ_REQUIRE(condition)                                                           \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// The content of the zlib stream at the start of input, or nothing when zlib cannot reach the
// stream's end from these bytes.
inline std::optional<std::vector<std::uint8_t>> InflateWithZlib(const std::uint8_t* input, std::size_t length) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        std::abort();
    }
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);
    std::vector<std::uint8_t> plain;
    std::uint8_t buffer[16384];
    int code = Z_OK;
    for (;;) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        code = inflate(&stream, Z_NO_FLUSH);
        plain.insert(plain.end(), buffer, stream.next_out);
        // Z_BUF_ERROR with room left means the input ran out before the stream's end.
        if (code != Z_OK && !(code == Z_BUF_ERROR && stream.avail_out == 0)) {
            break;
        }
    }
    inflateEnd(&stream);
    if (code != Z_STREAM_END) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace fuzzsupport
