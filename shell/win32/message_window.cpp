#include "message_window.h"

#include "win32_api.h"

#include <algorithm>

#include "dialog_layout.h"
#include "dialog_template.h"
#include "message_layout.h"

namespace swfconv {

namespace {

// Layout in dialog units, which follow the dialog's font and the screen's scaling.
constexpr int kMargin = 8;
constexpr int kGap = 10;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
// In pixels: ordinary words wrap at half the work area's width, but never narrower than this.
constexpr int kShortestLine = 200;

// Sizes the window around its text and button, at most two thirds of the work area wide, and puts
// it in the middle of the work area, its caption always on it.
void Arrange(HWND dialog, const std::wstring& text) {
    const HWND textControl = ::GetDlgItem(dialog, kMessageTextId);
    const HWND button = ::GetDlgItem(dialog, IDOK);
    const RECT work = WorkArea(dialog);
    const int workWidth = work.right - work.left;
    const int margin = DialogUnitsX(dialog, kMargin);
    const int gap = DialogUnitsY(dialog, kGap);
    const int buttonWidth = DialogUnitsX(dialog, kButtonWidth);
    const int buttonHeight = DialogUnitsY(dialog, kButtonHeight);

    const int besideText = 2 * margin + FrameAround(dialog).cx;
    const SIZE textSize = MeasureText(textControl, text, std::max(workWidth / 2, kShortestLine),
                                      WidestMessageWindow(workWidth) - besideText);

    const int clientWidth = std::max<int>(textSize.cx, buttonWidth) + 2 * margin;
    const int clientHeight = margin + textSize.cy + gap + buttonHeight + margin;
    ::SetWindowPos(textControl, nullptr, margin, margin, textSize.cx, textSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(button, nullptr, (clientWidth - buttonWidth) / 2, margin + textSize.cy + gap, buttonWidth,
                   buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOnWorkArea(dialog, clientWidth, clientHeight);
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
