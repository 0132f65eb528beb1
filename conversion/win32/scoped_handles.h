#pragma once

// One small owner per kind of Win32 resource, each releasing it on every path. None is copyable;
// a kernel handle can be moved.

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

// A window's device context, or the screen's for a null window, released with ReleaseDC.
class TWindowDC {
public:
    explicit TWindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    ~TWindowDC() {
        if (dc_ != nullptr) {
            ::ReleaseDC(window_, dc_);
        }
    }

    HDC Get() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A memory device context compatible with another, deleted with DeleteDC.
class TMemoryDC {
public:
    explicit TMemoryDC(HDC compatibleWith) noexcept : dc_(::CreateCompatibleDC(compatibleWith)) {}
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;
    ~TMemoryDC() {
        if (dc_ != nullptr) {
            ::DeleteDC(dc_);
        }
    }

    HDC Get() const noexcept { return dc_; }

private:
    HDC dc_;
};

// A GDI object the caller created (a bitmap, a font, a brush), deleted with DeleteObject. Delete
// it only once it is no longer selected: a TSelection declared after it sees to that.
template <typename Object>
class TGdiObject {
public:
    explicit TGdiObject(Object object) noexcept : object_(object) {}
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    ~TGdiObject() {
        if (object_ != nullptr) {
            ::DeleteObject(object_);
        }
    }

    Object Get() const noexcept { return object_; }

private:
    Object object_;
};

// A GDI object selected into a device context, the previous one selected again on every path.
class TSelection {
public:
    TSelection(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;
    ~TSelection() { ::SelectObject(dc_, previous_); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace swfconv
