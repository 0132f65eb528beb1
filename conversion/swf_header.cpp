#include "swf_header.h"

#include "failures.h"

namespace swfconv {

std::uint32_t TSwfHeader::FileLength() const noexcept {
    std::uint32_t length = 0;
    for (std::size_t i = kSize; i-- > kFileLength;) {
        length = (length << 8) | bytes[i];
    }
    return length;
}

void ReadSwfHeader(TStream& stream, TSwfHeader& header) {
    for (std::uint8_t& byte : header.bytes) {
        std::uint8_t read = 0;
        if (stream.Read(&read, 1) != 1) {
            // An end short of the stream's size is a device that misreports, not the end: reading
            // on would take the next byte from the same offset and shift the header.
            if (stream.Position() < stream.Size()) {
                throw EReadError(kReadErrorMessage);
            }
            // The real end: the rest keep their values, even should the file grow meanwhile.
            return;
        }
        byte = read;
    }
}

TSwfForm ClassifySwfHeader(const TSwfHeader& header) noexcept {
    if (header.bytes[1] != 'W' || header.bytes[2] != 'S') {
        return sfNotSwf;
    }
    switch (header.FormLetter()) {
        case kUncompressedLetter:
            return sfUncompressed;
        case kCompressedLetter:
            return sfCompressed;
        default:
            return sfNotSwf;
    }
}

void WriteSwfHeader(TStream& stream, const TSwfHeader& header) {
    for (const std::uint8_t byte : header.bytes) {
        stream.Write(&byte, 1);
    }
}

}  // namespace swfconv
