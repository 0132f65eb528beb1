#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "file_system.h"
#include "stream.h"

namespace swfconv {

// A seekable stream over an open file. Paths are UTF-8.
class TFileStream final : public TStream {
public:
    // Opens an existing regular file for reading only (it is never written) and holds it
    // exclusively until closed: another process that holds it, or tries to open it meanwhile, is
    // refused. A FIFO, device, socket or folder is refused at once. Raises EFOpenError with the
    // path and the system's error text (ours where the system's would not say what happened:
    // another program holds the file, or it is no regular file).
    static TFileStream OpenForReading(const std::string& path);

    // Takes ownership of handle, an open file (kNoHandle for none).
    explicit TFileStream(file_system::THandle handle) noexcept : handle_(handle) {}

    TFileStream(TFileStream&& other) noexcept;
    TFileStream& operator=(TFileStream&& other) noexcept;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    // Closes the file if still open, ignoring any failure: use Close to have it reported.
    ~TFileStream() override;

    // Loops until count bytes are read or the end of the file is reached. Raises EReadError
    // ("Stream-Lesefehler") when the device fails: a failure is never taken for the end.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Raises EWriteError ("Stream-Schreibfehler. " and the system's reason) unless every byte was
    // written.
    void Write(const void* buffer, std::int64_t count) override;
    // Raises EReadError when the system cannot tell.
    std::int64_t Size() const override;
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }

    // Cuts the file, or extends it with zeros, to size bytes. Raises EWriteError with the system's
    // reason.
    void Truncate(std::int64_t size);
    // Makes everything written so far durable on disk. Raises EWriteError with the system's reason.
    void Flush();
    // Closes the file. Raises EWriteError with the system's reason when closing reports a failure
    // of earlier writes.
    void Close();

    // Closes the file if still open, ignoring any failure.
    void CloseQuietly() noexcept;

    file_system::THandle Handle() const noexcept { return handle_; }
    // Gives the handle up to the caller, who closes it from then on; the stream is closed.
    file_system::THandle Release() noexcept { return std::exchange(handle_, file_system::kNoHandle); }

private:
    file_system::THandle handle_ = file_system::kNoHandle;
    std::int64_t position_ = 0;
};

}  // namespace swfconv
