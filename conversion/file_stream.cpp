#include "file_stream.h"

#include <utility>

// What every platform's file stream shares; the system calls are in file_stream_<platform>.cpp.

namespace swfconv {

TFileStream::TFileStream(std::intptr_t handle, std::string path) noexcept
    : handle_(handle), path_(std::move(path)) {}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      path_(std::move(other.path_)),
      position_(other.position_) {}

TFileStream& TFileStream::operator=(TFileStream&& other) noexcept {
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

}  // namespace swfconv
