#pragma once

// One small owner per kind of Win32 kernel resource the file layer and its callers hold, each
// releasing it on every path. None is copyable; a kernel handle can be moved. The GDI owners of
// the windows are the shell's (shell/win32/scoped_gdi.h).

#include "win32_api.h"

#include <utility>

namespace swfconv {

// A kernel handle (file, process, thread), closed unless released. Null and INVALID_HANDLE_VALUE
// both stand for none: the calls that give one differ in which they return on failure.
class TKernelHandle {
public:
    explicit TKernelHandle(HANDLE handle = nullptr) noexcept : handle_(handle) {}
    TKernelHandle(TKernelHandle&& other) noexcept : handle_(other.Release()) {}
    TKernelHandle& operator=(TKernelHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    TKernelHandle(const TKernelHandle&) = delete;
    TKernelHandle& operator=(const TKernelHandle&) = delete;
    ~TKernelHandle() { Close(); }

    bool IsValid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return handle_; }
    // Gives the handle up to the caller, who closes it from then on.
    HANDLE Release() noexcept { return std::exchange(handle_, nullptr); }

private:
    void Close() noexcept {
        if (IsValid()) {
            ::CloseHandle(handle_);
        }
    }

    HANDLE handle_;
};

// A directory search from FindFirstFileW, ended with FindClose.
class TFindHandle {
public:
    explicit TFindHandle(HANDLE search) noexcept : search_(search) {}
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;
    ~TFindHandle() {
        if (IsValid()) {
            ::FindClose(search_);
        }
    }

    bool IsValid() const noexcept { return search_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return search_; }

private:
    HANDLE search_;
};

// A wide text that the system allocated for the caller (FormatMessageW's FORMAT_MESSAGE_ALLOCATE_BUFFER),
// freed with LocalFree.
class TLocalMemory {
public:
    TLocalMemory() = default;
    TLocalMemory(const TLocalMemory&) = delete;
    TLocalMemory& operator=(const TLocalMemory&) = delete;
    ~TLocalMemory() {
        if (text_ != nullptr) {
            ::LocalFree(text_);
        }
    }

    // Where the call stores the text's address; FormatMessageW wants it cast to wchar_t*.
    wchar_t** Receiver() noexcept { return &text_; }
    const wchar_t* Get() const noexcept { return text_; }

private:
    wchar_t* text_ = nullptr;
};

}  // namespace swfconv
