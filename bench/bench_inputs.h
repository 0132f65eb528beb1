#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swfconv::bench {

// The two kinds of body the benchmark converts.
enum class TBodyKind {
    bkMovie,   // pieces of real movie bodies, varied so that deflate meets no long repeats; about 2:1
    bkRandom,  // seeded pseudo-random bytes; deflate cannot shrink them
};

std::string_view BodyKindName(TBodyKind kind);

// A small, fast, seeded generator whose sequence is the same on every platform and compiler.
class TSplitMix64 {
public:
    explicit TSplitMix64(std::uint64_t seed) noexcept : state_(seed) {}
    std::uint64_t Next() noexcept {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [low, high].
    std::size_t Between(std::size_t low, std::size_t high) noexcept {
        return low + static_cast<std::size_t>(Next() % (high - low + 1));
    }

private:
    std::uint64_t state_;
};

// The plain bodies (every byte after the header) of the SWF files in folder, in name order.
// Compressed files are inflated with zlib. Raises std::runtime_error when none can be read.
std::vector<std::uint8_t> LoadMovieCorpus(const std::string& folder);

// A body of size bytes of the given kind; the same arguments always give the same bytes.
std::vector<std::uint8_t> GenerateBody(TBodyKind kind, std::size_t size, const std::vector<std::uint8_t>& corpus);

}  // namespace swfconv::bench
