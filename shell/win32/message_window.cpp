#include "message_window.h"

#include "win32_api.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace swfconv {

namespace {

// Layout in dialog units, which follow the dialog's font and the screen's scaling.
constexpr int kMargin = 8;
constexpr int kGap = 10;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

// A dialog template built in memory (DLGTEMPLATE followed by its items), WORD by WORD.
class TDialogTemplate {
public:
    TDialogTemplate(DWORD style, std::wstring_view caption, std::uint16_t pointSize, std::wstring_view font,
                    std::uint16_t itemCount) {
        Align();
        PutDword(style);
        PutDword(0);  // extended style
        Put(itemCount);
        Put(0);  // x, y, cx, cy: set once the text is measured
        Put(0);
        Put(0);
        Put(0);
        Put(0);  // no menu
        Put(0);  // the system's dialog class
        PutText(caption);
        Put(pointSize);
        PutText(font);
    }

    void AddItem(DWORD style, std::uint16_t id, std::uint16_t classAtom, std::wstring_view title) {
        Align();
        PutDword(style);
        PutDword(0);
        Put(0);
        Put(0);
        Put(0);
        Put(0);
        Put(id);
        Put(0xFFFF);  // a predefined class, by atom
        Put(classAtom);
        PutText(title);
        Put(0);  // no creation data
    }

    const DLGTEMPLATE* Get() const noexcept { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Put(std::uint16_t word) { words_.push_back(word); }
    void PutDword(DWORD value) {
        Put(static_cast<std::uint16_t>(value & 0xFFFF));
        Put(static_cast<std::uint16_t>(value >> 16));
    }
    void PutText(std::wstring_view text) {
        words_.insert(words_.end(), text.begin(), text.end());
        Put(0);
    }
    // Template and items start on DWORD boundaries; the vector's storage itself is aligned.
    void Align() {
        if (words_.size() % 2 != 0) {
            Put(0);
        }
    }

    std::vector<std::uint16_t> words_;
};

constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kStaticAtom = 0x0082;

// A window's device context, released on every path.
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

// A GDI object selected into a device context, deselected again on every path.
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

int DialogUnitsX(HWND dialog, int units) {
    RECT rect{0, 0, units, 0};
    ::MapDialogRect(dialog, &rect);
    return rect.right;
}

int DialogUnitsY(HWND dialog, int units) {
    RECT rect{0, 0, 0, units};
    ::MapDialogRect(dialog, &rect);
    return rect.bottom;
}

// The text's wrapped size in pixels, at most half the screen wide.
SIZE MeasureText(HWND textControl, const std::wstring& text) {
    TWindowDC dc(textControl);
    TSelection font(dc.Get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(textControl, WM_GETFONT, 0, 0)));
    RECT bounds{0, 0, std::max(::GetSystemMetrics(SM_CXSCREEN) / 2, 200), 0};
    ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// Sizes the window around its text and button and puts it in the middle of the screen.
void Arrange(HWND dialog, const std::wstring& text) {
    const HWND textControl = ::GetDlgItem(dialog, kMessageTextId);
    const HWND button = ::GetDlgItem(dialog, IDOK);
    const SIZE textSize = MeasureText(textControl, text);
    const int margin = DialogUnitsX(dialog, kMargin);
    const int gap = DialogUnitsY(dialog, kGap);
    const int buttonWidth = DialogUnitsX(dialog, kButtonWidth);
    const int buttonHeight = DialogUnitsY(dialog, kButtonHeight);

    const int clientWidth = std::max<int>(textSize.cx, buttonWidth) + 2 * margin;
    const int clientHeight = margin + textSize.cy + gap + buttonHeight + margin;
    ::SetWindowPos(textControl, nullptr, margin, margin, textSize.cx, textSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(button, nullptr, (clientWidth - buttonWidth) / 2, margin + textSize.cy + gap, buttonWidth,
                   buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);

    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
}

INT_PTR CALLBACK MessageWindowProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Arrange(dialog, *reinterpret_cast<const std::wstring*>(lParam));
        ::SetFocus(::GetDlgItem(dialog, IDOK));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        // Escape and the close box arrive as IDCANCEL; both end the window as OK does.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void ShowMessageWindow(const std::wstring& caption, const std::wstring& text) {
    // DS_MODALFRAME: the dialog frame, whose caption carries no icon.
    TDialogTemplate dialog(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, caption, 8,
                           L"MS Shell Dlg", 2);
    // SS_LEFT wraps at word boundaries; SS_NOPREFIX keeps an '&' in a file name as it is.
    dialog.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMessageTextId, kStaticAtom, text);
    dialog.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, kButtonAtom, L"OK");
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), nullptr, MessageWindowProcedure,
                              reinterpret_cast<LPARAM>(&text));
}

}  // namespace swfconv
