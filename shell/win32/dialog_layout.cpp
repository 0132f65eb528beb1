/*
 * Measures text and places dialogs in pixels. A caller turns its dialog units into pixels, takes
 * the work area and frame to find the widest text allowed, measures the text, and finally centres
 * the dialog by its client size. No state is kept between calls.
 */
#include "dialog_layout.h"

#include <algorithm>

#include "message_layout.h"
#include "scoped_gdi.h"

namespace swfconv {

namespace {

// The size in pixels the text takes when laid out with format on lines width pixels wide.
SIZE TextExtent(HDC dc, const std::wstring& text, UINT format, int width) {
    RECT bounds{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds, format | DT_CALCRECT);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace

int DialogUnitsX(HWND dialog, int units) {
    // Horizontal units are quarters of the dialog font's base width: at 8 pixels, 7 units give 14.
    RECT rect{0, 0, units, 0};
    ::MapDialogRect(dialog, &rect);
    return rect.right;
}

int DialogUnitsY(HWND dialog, int units) {
    // Vertical units are eighths of the base height: at 16 pixels, 14 units give 28.
    RECT rect{0, 0, 0, units};
    ::MapDialogRect(dialog, &rect);
    return rect.bottom;
}

RECT WorkArea(HWND window) {
    MONITORINFO monitor{};
    // The call fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        // Falls back to the whole primary screen, taskbar included.
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        return screen;
    }
    return monitor.rcWork;
}

SIZE MeasureText(HWND textControl, const std::wstring& text, int preferred, int widest) {
    TWindowDC dc(textControl);
    // A fresh device context holds the system font, so the control's own is selected before
    // measuring; declared after dc, it is deselected before the release.
    TSelection font(dc.Get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(textControl, WM_GETFONT, 0, 0)));
    // Without DT_EDITCONTROL a word longer than the line keeps its width: at a width of one pixel
    // that is the longest word's.
    const int longestWord = TextExtent(dc.Get(), text, kTextFormat & ~DT_EDITCONTROL, 1).cx;
    // Without word breaks only the text's own line breaks count, so this is its longest line.
    const int natural = TextExtent(dc.Get(), text, kTextFormat & ~(DT_WORDBREAK | DT_EDITCONTROL), 0).cx;
    return TextExtent(dc.Get(), text, kTextFormat, MessageTextWidth(natural, longestWord, 0, preferred, widest));
}

SIZE FrameAround(HWND dialog) {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    // Around an empty client area the edges move outwards: -3 and 3 make a frame width of 6.
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void CentreOnWorkArea(HWND dialog, int clientWidth, int clientHeight) {
    const RECT work = WorkArea(dialog);
    const SIZE frame = FrameAround(dialog);
    const int width = clientWidth + frame.cx;
    const int height = clientHeight + frame.cy;
    const int workWidth = work.right - work.left;
    // A window 1200 high in a work area of 1040 would start at -80; the lower bound of 0 keeps its
    // top edge visible.
    const int workHeight = work.bottom - work.top;
    ::SetWindowPos(dialog, nullptr, work.left + (workWidth - width) / 2,
                   work.top + std::max((workHeight - height) / 2, 0), width, height, SWP_NOZORDER);
}

}  // namespace swfconv
