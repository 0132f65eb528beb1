#include "progress_window.h"

#include "win32_api.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>

#include "background_work.h"
#include "dialog_layout.h"
#include "dialog_template.h"
#include "message_layout.h"
#include "scoped_handles.h"

namespace swfconv {

namespace {

// Layout in dialog units, which follow the dialog's font and the screen's scaling: the margins and
// heights of the system's own dialogs.
constexpr int kMargin = 7;
constexpr int kGap = 7;
constexpr int kBarWidth = 200;
constexpr int kBarHeight = 10;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
// In pixels: ordinary words wrap at half the work area's width, but never narrower than this.
constexpr int kShortestLine = 200;
// How often the window takes the share the work reported, and looks at the clock.
constexpr DWORD kPollMilliseconds = 100;

// user32's text for a message box's button (IDOK - 1 onwards) in the user's language, where user32
// exports it; Wine's does not.
using TButtonTextFunction = const wchar_t*(WINAPI*)(UINT);

// The button's text in the user's interface language: the system's own where it lends it, or else
// the word the system's own dialogs use in German and, for every other language, in English.
std::wstring CancelText() {
    const auto systemText = reinterpret_cast<TButtonTextFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "MB_GetString")));
    if (systemText != nullptr) {
        if (const wchar_t* text = systemText(IDCANCEL - 1); text != nullptr && *text != L'\0') {
            return text;
        }
    }
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN ? L"Abbrechen" : L"Cancel";
}

// What the window's procedure shares with the loop that runs it.
struct TWindowState {
    const std::wstring* text;
    bool cancelled = false;
};

// Sizes the window around its text, bar and button, at most two thirds of the work area wide, in
// the middle of the work area.
void Arrange(HWND dialog, const std::wstring& text) {
    const HWND textControl = ::GetDlgItem(dialog, kProgressTextId);
    const RECT work = WorkArea(dialog);
    const int workWidth = work.right - work.left;
    const int margin = DialogUnitsX(dialog, kMargin);
    const int gap = DialogUnitsY(dialog, kGap);
    const int barWidth = DialogUnitsX(dialog, kBarWidth);
    const int barHeight = DialogUnitsY(dialog, kBarHeight);
    const int buttonWidth = DialogUnitsX(dialog, kButtonWidth);
    const int buttonHeight = DialogUnitsY(dialog, kButtonHeight);

    const int besideText = 2 * margin + FrameAround(dialog).cx;
    const SIZE textSize = MeasureText(textControl, text, std::max(workWidth / 2, kShortestLine),
                                      WidestMessageWindow(workWidth) - besideText);
    const int innerWidth = std::max<int>(textSize.cx, std::min(barWidth, WidestMessageWindow(workWidth) - besideText));

    const int barTop = margin + textSize.cy + gap;
    const int buttonTop = barTop + barHeight + gap;
    ::SetWindowPos(textControl, nullptr, margin, margin, textSize.cx, textSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(::GetDlgItem(dialog, kProgressBarId), nullptr, margin, barTop, innerWidth, barHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // At the right, as in the system's own progress dialogs.
    ::SetWindowPos(::GetDlgItem(dialog, IDCANCEL), nullptr, margin + innerWidth - buttonWidth, buttonTop, buttonWidth,
                   buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOnWorkArea(dialog, innerWidth + 2 * margin, buttonTop + buttonHeight + margin);
}

INT_PTR CALLBACK ProgressWindowProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto& state = *reinterpret_cast<const TWindowState*>(lParam);
            ::SendDlgItemMessageW(dialog, kProgressBarId, PBM_SETRANGE32, 0, kWholeShare);
            Arrange(dialog, *state.text);
            ::SetFocus(::GetDlgItem(dialog, IDCANCEL));
            return FALSE;  // the focus is set
        }
        case DM_GETDEFID:
            // No default button: Return has nothing to confirm here, and must not throw the work away.
            ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_COMMAND:
            // Escape and the close box arrive as IDCANCEL too; Return, without a default button, as
            // IDOK, which does nothing.
            if (LOWORD(wParam) == IDCANCEL) {
                reinterpret_cast<TWindowState*>(::GetWindowLongPtrW(dialog, DWLP_USER))->cancelled = true;
                ::ShowWindow(dialog, SW_HIDE);
                return TRUE;
            }
            return FALSE;
        case WM_SETCURSOR:
            // Working, but the button takes a click: the arrow with the hourglass beside it.
            ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
            ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        default:
            return FALSE;
    }
}

// The progress window, made hidden and destroyed on every path.
class TProgressDialog {
public:
    TProgressDialog(const std::wstring& caption, const std::wstring& text) : state_{&text} {
        // DS_MODALFRAME: the dialog frame, whose caption carries no icon. No WS_VISIBLE: it shows
        // only once the work has taken long enough.
        TDialogTemplate dialog(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, caption, 8,
                               L"MS Shell Dlg", 3);
        dialog.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX, kProgressTextId, kStaticAtom,
                       text);
        dialog.AddItem(WS_CHILD | WS_VISIBLE, kProgressBarId, PROGRESS_CLASSW, L"");
        // A plain push button: the window has no default button.
        dialog.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, kButtonAtom, CancelText());
        window_ = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), nullptr,
                                               ProgressWindowProcedure, reinterpret_cast<LPARAM>(&state_));
    }
    ~TProgressDialog() {
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
    }
    TProgressDialog(const TProgressDialog&) = delete;
    TProgressDialog& operator=(const TProgressDialog&) = delete;

    HWND Get() const noexcept { return window_; }
    bool Cancelled() const noexcept { return state_.cancelled; }

    void Show() {
        ::ShowWindow(window_, SW_SHOW);
        ::SetForegroundWindow(window_);
        shown_ = true;
    }
    bool Shown() const noexcept { return shown_; }

    void ShowShare(int share) { ::SendDlgItemMessageW(window_, kProgressBarId, PBM_SETPOS, share, 0); }

private:
    TWindowState state_;
    HWND window_ = nullptr;
    bool shown_ = false;
};

// Whether message is Return (or keypad Enter) for the Cancel button. The dialog manager makes a push
// button that takes the focus by its hand (Tab) the default one, which Return presses; here Return
// has nothing to confirm, so it never reaches the button.
bool IsReturnOnTheButton(HWND dialog, const MSG& message) {
    const bool returnKey =
        ((message.message == WM_KEYDOWN || message.message == WM_KEYUP) && message.wParam == VK_RETURN) ||
        (message.message == WM_CHAR && message.wParam == L'\r');
    return returnKey && message.hwnd == ::GetDlgItem(dialog, IDCANCEL);
}

// Hands every message waiting for this thread on; the dialog's keys go through the dialog's own
// handling, so that Escape and Tab do there what they do in any dialog (Return for the button
// aside, which must not press it).
void DispatchWaitingMessages(HWND dialog) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (dialog != nullptr && IsReturnOnTheButton(dialog, message)) {
            continue;
        }
        if (dialog != nullptr && ::IsDialogMessageW(dialog, &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

void RunWithProgressWindow(const std::wstring& caption, const std::wstring& text, const TConversionWork& work) {
    const TKernelHandle ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    TProgressDialog window(caption, text);
    const ULONGLONG showAt = ::GetTickCount64() + kProgressWindowDelayMilliseconds;
    TBackgroundWork background(work, [event = ended.Get()] { ::SetEvent(event); });
    const HANDLE waited = ended.Get();
    for (;;) {
        const DWORD woken =
            ::MsgWaitForMultipleObjectsEx(1, &waited, kPollMilliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // A wait that fails (no event could be made) leaves only the thread's end to wait for, in
        // Finish.
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
            break;
        }
        DispatchWaitingMessages(window.Get());
        if (window.Cancelled()) {
            background.Cancel();
        } else if (window.Get() != nullptr && !window.Shown() && ::GetTickCount64() >= showAt) {
            window.Show();
        }
        if (window.Shown()) {
            window.ShowShare(background.Share());
        }
    }
    background.Finish();
}

}  // namespace swfconv
