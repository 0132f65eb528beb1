#pragma once

#include <cstdint>
#include <string>

#include "stream.h"

namespace swfconv {

// A seekable stream over an open file. Paths are UTF-8. The operating-system calls live in
// file_stream_<platform>.cpp.
class TFileStream final : public TStream {
public:
    // Opens an existing file for reading only (it is never written) and holds it exclusively
    // until closed: another process that holds it, or tries to open it meanwhile, is refused.
    // Raises EFOpenError with the path and the system's error text.
    static TFileStream OpenForReading(const std::string& path);

    // Creates a new file with a unique name in the folder of targetPath, for writing, with the
    // permissions a plain create of targetPath would give. Raises EFCreateError naming targetPath.
    static TFileStream CreateTemporaryBeside(const std::string& targetPath);

    TFileStream(TFileStream&& other) noexcept;
    TFileStream& operator=(TFileStream&& other) noexcept;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    // Closes the file if still open, ignoring any failure: use Close to have it reported.
    ~TFileStream() override;

    // Loops until count bytes are read or the end of the file is reached. A failing device read
    // ends the loop early, so the caller sees a short count.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Raises EWriteError ("Stream-Schreibfehler") unless every byte was written.
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Size() const override;
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }

    // Makes everything written so far durable on disk. Raises EWriteError.
    void Flush();
    // Closes the file. Raises EWriteError when closing reports a failure of earlier writes.
    void Close();

    // Closes the file if still open, ignoring any failure.
    void CloseQuietly() noexcept;

    const std::string& Path() const noexcept { return path_; }

private:
    TFileStream(std::intptr_t handle, std::string path) noexcept;

    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;  // a descriptor or HANDLE, depending on the platform
    std::string path_;
    std::int64_t position_ = 0;
};

// Moves the file at temporaryPath onto targetPath, replacing a file of that name, and makes the
// move durable. Raises EFCreateError naming targetPath.
void ReplaceFileWith(const std::string& temporaryPath, const std::string& targetPath);

// Deletes the file at path if it exists; never raises.
void RemoveFileQuietly(const std::string& path) noexcept;

}  // namespace swfconv
