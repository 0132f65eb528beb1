#pragma once

#include <cstdint>

namespace swfconv {

// A seekable byte stream with 64-bit size and position.
class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes at the position and advances it; returns the count actually read,
    // which is less than count only at the end of the stream. Raises EReadError when the device
    // fails (file streams): a failure never reads as the end.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;

    // Writes count bytes at the position and advances it. Raises EWriteError (file streams) or
    // EStreamError (memory streams) when not every byte could be written.
    virtual void Write(const void* buffer, std::int64_t count) = 0;

    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t position) = 0;

protected:
    TStream() = default;
    TStream(const TStream&) = default;
    TStream& operator=(const TStream&) = default;
};

}  // namespace swfconv
