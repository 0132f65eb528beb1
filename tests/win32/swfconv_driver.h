#pragma once

// Drives a running SwfConv.exe from outside, the way a user would: it finds the program's dialogs
// among the top-level windows of its process and answers them with window messages.

#include "win32_api.h"

#include <optional>
#include <string>
#include <vector>

#include "scoped_handles.h"

namespace swfconv::test {

// How a message window is dismissed.
enum class TDismissal { dsOkButton, dsEnterKey, dsEscapeKey };

// One start of SwfConv.exe. Ends the process if it is still running when this is destroyed.
class TSwfConvProcess {
public:
    // Starts the executable at exePath, with no arguments. Raises std::runtime_error.
    explicit TSwfConvProcess(const std::wstring& exePath);
    ~TSwfConvProcess();
    TSwfConvProcess(const TSwfConvProcess&) = delete;
    TSwfConvProcess& operator=(const TSwfConvProcess&) = delete;

    // The first visible dialog window of the process that is not excluded; null after the timeout
    // or when the process has ended without showing one.
    HWND WaitForDialog(HWND excluded = nullptr, DWORD timeoutMs = 60000) const;
    // Waits for window to be destroyed; false after the timeout.
    bool WaitUntilGone(HWND window, DWORD timeoutMs = 60000) const;
    // The process's exit status, or nothing while it still runs after the timeout.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = 60000) const;

    DWORD ProcessId() const noexcept { return processId_; }
    // The full paths of the modules loaded in the process.
    std::vector<std::wstring> ModulePaths() const;

private:
    TKernelHandle process_;
    TKernelHandle thread_;
    DWORD processId_ = 0;
};

// The window that ends a run, its message or its failure report, passing over the progress window
// while that is shown; null after the timeout or when the process ended without one. excluded: a
// dialog still on screen that is not it (the open dialog as it closes).
HWND WaitForOutcome(const TSwfConvProcess& program, HWND excluded, DWORD timeoutMs);

// Control IDs of the common file dialog (dlgs.h).
inline constexpr int kFileNameCombo = 0x47C;     // cmb13, the explorer-style file name box
inline constexpr int kFileNameEdit = 0x480;      // edt1, the older file name box
inline constexpr int kFileTypeCombo = 0x470;     // cmb1
inline constexpr int kReadOnlyCheckBox = 0x410;  // chx1
// The text of a system message box.
inline constexpr int kMessageBoxText = 0xFFFF;

// The system's text for code as the core's messages quote it: UTF-8, without its final full stop
// and line break.
std::string SystemText(DWORD code);

// The SwfConv.exe that a suite driving it starts: set by the suite's main (program_test_main.cpp)
// from its first argument.
extern std::wstring gSwfConvPath;

// The full path of a file that a test program's argument names, which may be relative to the
// current folder (as CTest passes SwfConv.exe, to keep Unix paths out of Wine).
std::wstring FullPath(const char* given);

// A window's text, asked for with WM_GETTEXT (the other process answers).
std::wstring WindowText(HWND window);
std::wstring WindowClass(HWND window);
// Every descendant of parent, optionally only those of one class.
std::vector<HWND> Descendants(HWND parent, const std::wstring& className = {});
// The entries of a combo box in another process.
std::vector<std::wstring> ComboEntries(HWND combo);

// Whether dialog is the file-open dialog (it has a file name box).
bool IsOpenDialog(HWND dialog);
// Types path into the open dialog's file name box and presses its Open button.
void ChooseInOpenDialog(HWND dialog, const std::wstring& path);
// Sends a button's click to its dialog, as a mouse click on it would.
void PressButton(HWND dialog, int id);
// Presses a key on a control, as the keyboard would while the control has the focus. Goes through
// the dialog's own message loop, so Enter and Escape become its commands there. The real focus is
// not asked for: tests running side by side take it from each other.
// flags: the key is one of the extended keys (keypad Enter), or pressed with Alt held.
enum class TKeyFlags { kfNone, kfExtended, kfAlt };
void PressKey(HWND control, UINT virtualKey, TKeyFlags flags = TKeyFlags::kfNone);

}  // namespace swfconv::test
