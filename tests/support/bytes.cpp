/*
 * Builds buffers that come out the same on every run, since they depend on nothing but the
 * arguments.
 */
#include "bytes.h"

namespace swfconv::test {

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes result = a;
    result.insert(result.end(), b.begin(), b.end());
    return result;
}

Bytes IncompressibleBytes(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    // Never zero, where xorshift would stick: a 32-bit seed cannot clear the upper half.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& byte : bytes) {
        // xorshift64*: cheap, deterministic, and noise to deflate.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        byte = static_cast<std::uint8_t>((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return bytes;
}

Bytes MovieLikeBytes(std::size_t count) {
    static constexpr char kWords[] = "DefineShape PlaceObject2 ShowFrame DoAction frame_label sprite ";
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The text has 63 characters, so steps of 7 alone would repeat after nine bytes; i / 13
        // moves the start on by one every 13 bytes.
        bytes[i] = static_cast<std::uint8_t>(kWords[(i * 7 + i / 13) % (sizeof kWords - 1)] ^ (i % 251 == 0 ? i : 0));
    }
    return bytes;
}

Bytes SlowToCompressBytes(std::size_t count) {
    Bytes bytes = IncompressibleBytes(count, 4);
    for (auto& byte : bytes) {
        byte &= 3;
    }
    return bytes;
}

}  // namespace swfconv::test
