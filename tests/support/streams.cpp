/*
 * Writes the bytes first and sets the position last, so the caller starts where it asked.
 */
#include "streams.h"

namespace swfconv::test {

TMemoryStream StreamOf(const Bytes& bytes, std::int64_t position) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.SetPosition(position);
    return stream;
}

}  // namespace swfconv::test
