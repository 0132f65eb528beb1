/*
 * Wraps one open file in a movable stream that owns the handle and keeps its own offset, which it
 * passes along with each piece read or written. The file layer reports failure as an error code or
 * a negative count, and the methods here turn that into exceptions. kNoHandle marks a stream
 * without a file; it replaces the handle before a close begins, so a handle is closed once at
 * most.
 */
#include "file_stream.h"

#include <utility>

#include "failures.h"
#include "open_file.h"

namespace swfconv {

TFileStream TFileStream::OpenForReading(const std::string& path) {
    file_system::THandle handle = file_system::kNoHandle;
    if (const file_system::TError error = file_system::OpenForReading(path, handle)) {
        throw EFOpenError(
            OpenErrorMessage(path, error == file_system::kNotARegularFile       ? std::string(kNotARegularFileText)
                                   : file_system::IsHeldByAnotherProgram(error) ? std::string(kHeldByAnotherProgramText)
                                                                                : file_system::ErrorText(error)));
    }
    return TFileStream(handle);
}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : handle_(std::exchange(other.handle_, file_system::kNoHandle)), position_(other.position_) {}

TFileStream& TFileStream::operator=(TFileStream&& other) noexcept {
    // Without this test a self-move would close the very handle the stream is meant to keep.
    if (this != &other) {
        CloseQuietly();
        handle_ = std::exchange(other.handle_, file_system::kNoHandle);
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
    while (done < count) {
        // A piece may be shorter than asked: with count 10 and a first piece of 6, the next call
        // asks for 4 bytes, 6 further on in both buffer and file.
        const std::int64_t got = file_system::ReadPiece(handle_, bytes + done, count - done, position_);
        if (got < 0) {
            throw EReadError(kReadErrorMessage);
        }
        // Zero is the end of the file, so the caller gets a count smaller than asked, 0 when
        // already at the end.
        if (got == 0) {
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
        file_system::TError error = file_system::kSuccess;
        const std::int64_t put = file_system::WritePiece(handle_, bytes + done, count - done, position_, error);
        if (put < 0) {
            throw EWriteError(WriteErrorMessage(file_system::ErrorText(error)));
        }
        if (put == 0) {
            // Nothing moved and no error: retrying could loop for ever.
            throw EWriteError(WriteErrorMessage(kNothingWrittenText));
        }
        done += put;
        // Advanced piece by piece, so after an exception the position stands behind the last piece
        // that was written.
        position_ += put;
    }
}

std::int64_t TFileStream::Size() const {
    std::int64_t size = 0;
    if (file_system::SizeOf(handle_, size) != file_system::kSuccess) {
        throw EReadError(kReadErrorMessage);
    }
    return size;
}

void TFileStream::Truncate(std::int64_t size) {
    if (const file_system::TError error = file_system::Truncate(handle_, size)) {
        throw EWriteError(WriteErrorMessage(file_system::ErrorText(error)));
    }
}

void TFileStream::Flush() {
    if (const file_system::TError error = file_system::Sync(handle_)) {
        throw EWriteError(WriteErrorMessage(file_system::ErrorText(error)));
    }
}

void TFileStream::Close() {
    if (handle_ == file_system::kNoHandle) {
        return;
    }
    // The handle is given up before the result is known: when this throws, the destructor finds
    // kNoHandle and does not close again.
    if (const file_system::TError error = file_system::Close(std::exchange(handle_, file_system::kNoHandle))) {
        throw EWriteError(WriteErrorMessage(file_system::ErrorText(error)));
    }
}

void TFileStream::CloseQuietly() noexcept {
    if (handle_ != file_system::kNoHandle) {
        file_system::Close(std::exchange(handle_, file_system::kNoHandle));
    }
}

}  // namespace swfconv
