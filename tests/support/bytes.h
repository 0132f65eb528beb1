#pragma once

// Byte buffers as the tests build and compare them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace swfconv::test {

using Bytes = std::vector<std::uint8_t>;

// The size the tests and the benchmark count their movies in.
constexpr std::size_t kMiB = std::size_t{1} << 20;

Bytes ToBytes(std::string_view text);
// Every character of a literal, embedded NULs included.
template <std::size_t N>
Bytes ToBytes(const char (&literal)[N]) {
    return Bytes(literal, literal + N - 1);
}
// a, then b.
Bytes Concat(const Bytes& a, const Bytes& b);

// Deterministic bytes that deflate cannot shrink.
Bytes IncompressibleBytes(std::size_t count, std::uint32_t seed = 1);
// Deterministic text-like bytes that compress well but not trivially.
Bytes MovieLikeBytes(std::size_t count);
// Deterministic bytes of four values in no order: deflate at level 9 finds a short repeat nearly
// everywhere and searches its longest chains for each, so that it takes about a second for every
// 1.5 MiB on today's machines. For a conversion that must still run when a test acts on it.
Bytes SlowToCompressBytes(std::size_t count);

}  // namespace swfconv::test
