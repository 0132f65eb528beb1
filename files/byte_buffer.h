#pragma once

#include <cstddef>
#include <cstdint>

namespace swfconv {

// An owned block of bytes from the C heap. Kept on malloc/realloc rather than std::vector so that
// growing or trimming a large block can move pages instead of copying them. A large growth is
// refused, as the heap's own refusal is, when the system says it cannot back that much more
// memory: a buffer never grows into the kernel's out-of-memory killer or the page file's thrashing.
class TByteBuffer {
public:
    TByteBuffer() noexcept = default;
    // Allocates size bytes, uninitialised. Raises EOutOfMemory when the heap or the system refuses.
    explicit TByteBuffer(std::size_t size);
    ~TByteBuffer();

    TByteBuffer(TByteBuffer&& other) noexcept;
    TByteBuffer& operator=(TByteBuffer&& other) noexcept;
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;

    // Changes the size, keeping the leading bytes. Returns false, leaving the buffer as it was,
    // when the heap refuses or the system cannot back the growth.
    bool TryResize(std::size_t size) noexcept;
    // As TryResize, raising EOutOfMemory on refusal.
    void Resize(std::size_t size);

    std::uint8_t* Data() noexcept { return data_; }
    const std::uint8_t* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace swfconv
