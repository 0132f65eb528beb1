#pragma once

// One small owner per kind of GDI resource the windows use, each releasing it on every path. None
// is copyable.

#include "win32_api.h"

namespace swfconv {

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
