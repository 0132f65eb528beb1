#include "byte_buffer.h"

#include <cstdlib>
#include <utility>

#include "failures.h"
#include "system_memory.h"

namespace swfconv {

namespace {

// A buffer up to this size grows without asking the system: it cannot push it into thrashing, and
// small buffers come and go too often to pay a system call each. A larger one asks at every growth.
constexpr std::size_t kUnaskedSize = std::size_t{1} << 20;

// True unless the system says it cannot back the growth from size to newSize. Only the growth
// counts: a large block grows by moving its pages, and what it holds is no longer available.
bool SystemCanBack(std::size_t size, std::size_t newSize) noexcept {
    if (newSize <= kUnaskedSize) {
        return true;
    }
    const auto available = system_memory::AvailableBytes();
    return !available || newSize - size <= *available;
}

}  // namespace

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
    if (size == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        return true;
    }
    if (size > size_ && !SystemCanBack(size_, size)) {
        return false;
    }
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
