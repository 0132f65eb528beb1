/*
 * Gives each open handle a single owner and builds whole reads and writes from system calls that
 * may move only part of the bytes. The position is kept in the object and passed with each call,
 * so Read and Write continue from the same place. Read reports a shortfall through its count,
 * Write by raising.
 */
#include "file_stream.h"

#include <utility>

#include "failures.h"
#include "file_stream_system.h"

// What every platform's file stream shares; the system calls are in file_stream_<platform>.cpp.

namespace swfconv {

TFileStream::TFileStream(std::intptr_t handle, std::string path) noexcept
    : handle_(handle), path_(std::move(path)) {}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      path_(std::move(other.path_)),
      position_(other.position_) {}

TFileStream& TFileStream::operator=(TFileStream&& other) noexcept {
    // Without this test a self-move would close the very handle it should keep.
    if (this != &other) {
        CloseQuietly();
        handle_ = std::exchange(other.handle_, kNoHandle);
        path_ = std::move(other.path_);
        position_ = other.position_;
    }
    return *this;
}

TFileStream::~TFileStream() {
    CloseQuietly();
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    // With count 10 and pieces of 6 and 4, done goes 0, 6, 10; a count of 0 makes no call.
    while (done < count) {
        const std::int64_t got = file_system::ReadPiece(handle_, bytes + done, count - done, position_);
        // The end of the file, or a failing device: the caller sees a short count.
        if (got <= 0) {
            break;
        }
        done += got;
        position_ += got;
    }
    return done;
}

void TFileStream::Write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t put = file_system::WritePiece(handle_, bytes + done, count - done, position_);
        if (put <= 0) {
            // Pieces already written stay in the file, and position_ stands just after them.
            throw EWriteError(kWriteErrorMessage);
        }
        done += put;
        position_ += put;
    }
}

}  // namespace swfconv
