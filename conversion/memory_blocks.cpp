#include "memory_blocks.h"

#include <algorithm>

namespace swfconv {

namespace {

// A full buffer grows by half again, and never by less than this.
constexpr std::size_t kSmallestGrowth = std::size_t{64} << 10;

}  // namespace

std::span<const std::uint8_t> TMemoryBlockSource::NextBlock() {
    const std::span<const std::uint8_t> block = rest_.first(std::min(rest_.size(), blockSize_));
    rest_ = rest_.subspan(block.size());
    return block;
}

std::span<std::uint8_t> TMemoryBlockSink::Room() {
    if (used_ == buffer_.Size()) {
        buffer_.Resize(used_ + std::max(used_ / 2, kSmallestGrowth));
    }
    return {buffer_.Data() + used_, buffer_.Size() - used_};
}

}  // namespace swfconv
