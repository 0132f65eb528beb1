#include "memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "failures.h"

namespace swfconv {

namespace {

constexpr auto kMaxSize = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());

// The end of a write of count bytes at position, or raises EStreamError when no block that large
// can exist in this address space.
std::size_t EndOfWrite(std::size_t position, std::int64_t count) {
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxSize - position) {
        throw EStreamError(kMemoryStreamGrowthMessage);
    }
    return position + static_cast<std::size_t>(count);
}

}  // namespace

void TMemoryStream::Reserve(std::size_t size) {
    if (size <= buffer_.Size()) {
        return;
    }
    if (!buffer_.TryResize(size)) {
        throw EStreamError(kMemoryStreamGrowthMessage);
    }
}

void TMemoryStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count < 0) {
        throw EReadError(kReadErrorMessage);
    }
    const std::size_t end = EndOfWrite(position_, count);
    // One exact reservation and a direct read: the body is never staged or copied again.
    Reserve(end);
    if (position_ > size_) {
        std::memset(buffer_.Data() + size_, 0, position_ - size_);
    }
    const std::int64_t got = source.Read(buffer_.Data() + position_, count);
    if (got != count) {
        throw EReadError(kReadErrorMessage);
    }
    position_ = end;
    size_ = std::max(size_, end);
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || position_ >= size_) {
        return 0;
    }
    const std::size_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), size_ - position_);
    std::memcpy(buffer, buffer_.Data() + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
}

void TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) {
        return;
    }
    const std::size_t end = EndOfWrite(position_, count);
    if (end > buffer_.Size()) {
        // Grow by half again so that many small writes stay linear.
        const std::size_t wanted =
            std::max<std::uint64_t>(end, std::min<std::uint64_t>(kMaxSize, buffer_.Size() + buffer_.Size() / 2));
        if (!buffer_.TryResize(wanted)) {
            Reserve(end);
        }
    }
    if (position_ > size_) {
        std::memset(buffer_.Data() + size_, 0, position_ - size_);
    }
    std::memcpy(buffer_.Data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    size_ = std::max(size_, end);
}

void TMemoryStream::SetPosition(std::int64_t position) {
    position_ = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(kMaxSize)));
}

}  // namespace swfconv
