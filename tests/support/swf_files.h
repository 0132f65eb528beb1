#pragma once

// SWF files as tests write them: the 8-byte header, then the body.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes.h"

namespace swfconv::test {

// letter ('F' or 'C', or any other to test refusals), "WS", version, fileLength little-endian.
Bytes SwfHeader(char letter, std::uint8_t version, std::uint32_t fileLength);
// A plain movie: "FWS", version, the length of header and body, the body.
Bytes PlainSwf(const Bytes& body, std::uint8_t version = 10);
// The compressed form of PlainSwf(body, version), its body packed by zlib at level 9.
Bytes CompressedSwf(const Bytes& body, std::uint8_t version = 10);

// A movie's file name of length characters (at least 5) without a space, as names made by cameras
// and downloads are: for the layout of the windows that name it.
std::string NameWithoutSpaces(std::size_t length);

}  // namespace swfconv::test
