#pragma once

#include <array>
#include <cstdint>

#include "stream.h"

namespace swfconv {

// The first 8 bytes of an SWF file, in file order: form letter ('F' plain, 'C' zlib), 'W', 'S',
// version, and the 32-bit little-endian length of the whole file in plain form.
struct TSwfHeader {
    static constexpr std::size_t kSize = 8;
    static constexpr std::size_t kFormLetter = 0;
    static constexpr std::size_t kVersion = 3;
    static constexpr std::size_t kFileLength = 4;

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t FormLetter() const noexcept { return bytes[kFormLetter]; }
    std::uint8_t Version() const noexcept { return bytes[kVersion]; }
    std::uint32_t FileLength() const noexcept;
};

enum class TSwfForm { sfUncompressed, sfCompressed, sfNotSwf };
using enum TSwfForm;

inline constexpr std::uint8_t kUncompressedLetter = 'F';
inline constexpr std::uint8_t kCompressedLetter = 'C';

// Reads the 8 bytes one at a time from the stream's position. A byte beyond the end of the stream
// keeps the value it had, so a fresh header reads a short file's missing bytes as 0. Never raises
// for a short stream; a failing read, or one that meets an end before the stream's size, raises
// EReadError.
void ReadSwfHeader(TStream& stream, TSwfHeader& header);

// Exact, case-sensitive: "FWS" is plain, "CWS" compressed, anything else not an SWF file. Version
// and length are not consulted.
TSwfForm ClassifySwfHeader(const TSwfHeader& header) noexcept;

// Writes the 8 bytes one at a time at the stream's position.
void WriteSwfHeader(TStream& stream, const TSwfHeader& header);

}  // namespace swfconv
