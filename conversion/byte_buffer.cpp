/*
 * Keeps one block from the C heap and its length in step: sizes change through TryResize alone,
 * and a move leaves its source null and zero, so each block is freed once.
 */
#include "byte_buffer.h"

#include <cstdlib>
#include <utility>

#include "failures.h"

namespace swfconv {

TByteBuffer::TByteBuffer(std::size_t size) {
    Resize(size);
}

TByteBuffer::~TByteBuffer() {
    std::free(data_);
}

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool TByteBuffer::TryResize(std::size_t size) noexcept {
    // Zero is settled without realloc, whose null result could then not be told from a failure.
    if (size == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        return true;
    }
    // A failed realloc leaves the old block valid, so data_ and size_ stay as they were.
    void* grown = std::realloc(data_, size);
    if (grown == nullptr) {
        return false;
    }
    data_ = static_cast<std::uint8_t*>(grown);
    size_ = size;
    return true;
}

void TByteBuffer::Resize(std::size_t size) {
    if (!TryResize(size)) {
        throw EOutOfMemory(kOutOfMemoryMessage);
    }
}

}  // namespace swfconv
