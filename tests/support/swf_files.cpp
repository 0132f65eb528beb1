/*
 * Builds SWF files in memory, an 8-byte header and then the body, plain or zlib-packed, and makes
 * up long file names.
 */
#include "swf_files.h"

#include "zlib_oracle.h"

namespace swfconv::test {

Bytes SwfHeader(char letter, std::uint8_t version, std::uint32_t fileLength) {
    return {static_cast<std::uint8_t>(letter),
            'W',
            'S',
            version,
            static_cast<std::uint8_t>(fileLength),
            static_cast<std::uint8_t>(fileLength >> 8),
            static_cast<std::uint8_t>(fileLength >> 16),
            static_cast<std::uint8_t>(fileLength >> 24)};
}

Bytes PlainSwf(const Bytes& body, std::uint8_t version) {
    return Concat(SwfHeader('F', version, static_cast<std::uint32_t>(body.size() + 8)), body);
}

Bytes CompressedSwf(const Bytes& body, std::uint8_t version) {
    // The length field counts the unpacked body: 100 bytes give 108, whatever the packed size.
    return Concat(SwfHeader('C', version, static_cast<std::uint32_t>(body.size() + 8)), ZlibCompress(body));
}

std::string NameWithoutSpaces(std::size_t length) {
    std::string name;
    while (name.size() < length) {
        name += "Zeichentrickfilm_Folge_" + std::to_string(name.size()) + "_";
    }
    // Leaves room for ".swf": length 10 gives "Zeiche.swf". Below 4 the unsigned subtraction
    // wraps.
    name.resize(length - 4);
    return name + ".swf";
}

}  // namespace swfconv::test
