#include "message_window.h"

#include "win32_api.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "message_layout.h"
#include "scoped_gdi.h"

namespace swfconv {

namespace {

// Layout in dialog units, which follow the dialog's font and the screen's scaling.
constexpr int kMargin = 8;
constexpr int kGap = 10;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
// In pixels: ordinary words wrap at half the work area's width, but never narrower than this.
constexpr int kShortestLine = 200;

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

// How the text control paints its text, and so how it is measured: left-aligned, wrapped at word
// boundaries and, inside a word too long for a line, wherever the line is full; tabs expanded;
// an '&' shown as it is.
constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX;

// The size in pixels the text takes when laid out with format on lines width pixels wide.
SIZE TextExtent(HDC dc, const std::wstring& text, UINT format, int width) {
    RECT bounds{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds, format | DT_CALCRECT);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// The text's wrapped size in pixels at the width MessageTextWidth gives for preferred and widest.
SIZE MeasureText(HWND textControl, const std::wstring& text, int preferred, int widest) {
    TWindowDC dc(textControl);
    TSelection font(dc.Get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(textControl, WM_GETFONT, 0, 0)));
    // Without DT_EDITCONTROL a word longer than the line keeps its width: at a width of one pixel
    // that is the longest word's.
    const int longestWord = TextExtent(dc.Get(), text, kTextFormat & ~DT_EDITCONTROL, 1).cx;
    const int natural = TextExtent(dc.Get(), text, kTextFormat & ~(DT_WORDBREAK | DT_EDITCONTROL), 0).cx;
    return TextExtent(dc.Get(), text, kTextFormat, MessageTextWidth(natural, longestWord, 0, preferred, widest));
}

// The work area of the monitor the system put the dialog on.
RECT WorkArea(HWND dialog) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor)) {
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        return screen;
    }
    return monitor.rcWork;
}

// Sizes the window around its text and button, at most two thirds of the work area wide, and puts
// it in the middle of the work area, its caption always on it.
void Arrange(HWND dialog, const std::wstring& text) {
    const HWND textControl = ::GetDlgItem(dialog, kMessageTextId);
    const HWND button = ::GetDlgItem(dialog, IDOK);
    const RECT work = WorkArea(dialog);
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    const int margin = DialogUnitsX(dialog, kMargin);
    const int gap = DialogUnitsY(dialog, kGap);
    const int buttonWidth = DialogUnitsX(dialog, kButtonWidth);
    const int buttonHeight = DialogUnitsY(dialog, kButtonHeight);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));

    RECT frameOnly{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frameOnly, style, FALSE, extendedStyle);
    const int besideText = 2 * margin + (frameOnly.right - frameOnly.left);
    const SIZE textSize = MeasureText(textControl, text, std::max(workWidth / 2, kShortestLine),
                                      WidestMessageWindow(workWidth) - besideText);

    const int clientWidth = std::max<int>(textSize.cx, buttonWidth) + 2 * margin;
    const int clientHeight = margin + textSize.cy + gap + buttonHeight + margin;
    ::SetWindowPos(textControl, nullptr, margin, margin, textSize.cx, textSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(button, nullptr, (clientWidth - buttonWidth) / 2, margin + textSize.cy + gap, buttonWidth,
                   buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);

    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, nullptr, work.left + (workWidth - width) / 2,
                   work.top + std::max((workHeight - height) / 2, 0), width, height, SWP_NOZORDER);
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
    // SS_LEFT wraps at word boundaries, SS_EDITCONTROL inside a word too long for a line, as
    // kTextFormat measures it; SS_NOPREFIX keeps an '&' in a file name as it is.
    dialog.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX, kMessageTextId, kStaticAtom, text);
    dialog.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, kButtonAtom, L"OK");
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), nullptr, MessageWindowProcedure,
                              reinterpret_cast<LPARAM>(&text));
}

}  // namespace swfconv
