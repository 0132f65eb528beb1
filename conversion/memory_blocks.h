#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "block_stream.h"
#include "byte_buffer.h"

namespace swfconv {

// Bytes in memory handed out in blocks of a given size (the last one shorter).
class TMemoryBlockSource final : public TBlockSource {
public:
    // bytes must outlive the source; a blockSize of 0 hands them out in one block.
    explicit TMemoryBlockSource(std::span<const std::uint8_t> bytes, std::size_t blockSize = 0) noexcept
        : rest_(bytes), blockSize_(blockSize == 0 ? bytes.size() : blockSize) {}

    std::span<const std::uint8_t> NextBlock() override;

private:
    std::span<const std::uint8_t> rest_;
    std::size_t blockSize_;
};

// Output gathered in one buffer that grows as it fills.
class TMemoryBlockSink final : public TBlockSink {
public:
    // Raises EOutOfMemory where the buffer cannot grow.
    std::span<std::uint8_t> Room() override;
    void Fill(std::size_t count) override { used_ += count; }
    // Trims the buffer to the output.
    void Finish() override { buffer_.Resize(used_); }

    // The output, once finished.
    TByteBuffer Take() noexcept { return std::move(buffer_); }

private:
    TByteBuffer buffer_;
    std::size_t used_ = 0;
};

}  // namespace swfconv
