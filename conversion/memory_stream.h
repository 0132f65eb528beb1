#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffer.h"
#include "stream.h"

namespace swfconv {

// A growable in-memory byte stream. Growth that the heap refuses, or that the system says it cannot
// back (TByteBuffer), raises EStreamError.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(TMemoryStream&&) noexcept = default;
    TMemoryStream& operator=(TMemoryStream&&) noexcept = default;

    // Reads exactly count bytes from source at its position into this stream at this position,
    // growing it as needed. Raises EReadError when count is negative or source yields fewer bytes,
    // EStreamError when the stream cannot grow.
    void CopyFrom(TStream& source, std::int64_t count);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }
    std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
    // A position past the end is allowed; reads there return nothing.
    void SetPosition(std::int64_t position) override;

    // The stream's own bytes, valid until it next grows.
    const std::uint8_t* Memory() const noexcept { return buffer_.Data(); }

private:
    // Makes room for size bytes; raises EStreamError when the buffer cannot grow that far.
    void Reserve(std::size_t size);

    TByteBuffer buffer_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

}  // namespace swfconv
