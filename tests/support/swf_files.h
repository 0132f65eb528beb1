#pragma once

// SWF files as tests write them: the 8-byte header, then the body.

#include <cstdint>

#include "bytes.h"

namespace swfconv::test {

// letter ('F' or 'C', or any other to test refusals), "WS", version, fileLength little-endian.
Bytes SwfHeader(char letter, std::uint8_t version, std::uint32_t fileLength);
// A plain movie: "FWS", version, the length of header and body, the body.
Bytes PlainSwf(const Bytes& body, std::uint8_t version = 10);
// The compressed form of PlainSwf(body, version), its body packed by zlib at level 9.
Bytes CompressedSwf(const Bytes& body, std::uint8_t version = 10);

}  // namespace swfconv::test
