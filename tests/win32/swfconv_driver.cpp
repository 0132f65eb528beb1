/*
 * Starts SwfConv.exe as a separate process, then finds, reads and operates its windows through
 * window handles and messages. Waiting is done by polling against a deadline, and running out of
 * time is reported as a null, false or empty result. Texts and combo entries are read through Ask,
 * which blocks for a bounded time and throws if no answer comes. Button and key presses are posted
 * instead and return before the program has handled them, so their effect has to be awaited with
 * WaitForDialog, WaitForOutcome, WaitUntilGone or WaitForExit.
 */
#include "swfconv_driver.h"

#include <psapi.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "files.h"
#include "window_search.h"

namespace swfconv::test {

namespace {

constexpr DWORD kPollMs = 50;
// A busy program answers a window message within this time, or the test sees it as hung. Wine on
// a fresh prefix and a loaded machine can keep a dialog busy for many seconds.
constexpr UINT kAnswerMs = 60000;

// Carried through EnumChildWindows as its LPARAM. An empty className accepts every child.
struct TChildSearch {
    std::wstring className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TChildSearch*>(data);
    if (search.className.empty() || WindowClass(window) == search.className) {
        search.found.push_back(window);
    }
    // TRUE keeps the enumeration going; FALSE would end it at this child.
    return TRUE;
}

// The answer comes back through result, because SendMessageTimeoutW's own return value only tells
// whether there was one. An answer of 0, such as the length of an empty text, is therefore not
// taken for a failure.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kAnswerMs, &result)) {
        throw std::runtime_error("a window did not answer");
    }
    return static_cast<LRESULT>(result);
}

}  // namespace

TSwfConvProcess::TSwfConvProcess(const std::wstring& exePath) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it needs a modifiable buffer. The quotes
    // keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + exePath + L"\"";
    if (!::CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started)) {
        throw std::runtime_error("cannot start SwfConv.exe, error " + std::to_string(::GetLastError()));
    }
    process_ = TKernelHandle(started.hProcess);
    thread_ = TKernelHandle(started.hThread);
    processId_ = started.dwProcessId;
    // Its first window only comes once it waits for input.
    ::WaitForInputIdle(process_.Get(), 30000);
}

TSwfConvProcess::~TSwfConvProcess() {
    // A timeout of 0 only asks whether the process still runs. TerminateProcess returns before the
    // process is gone, hence the second wait.
    if (::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.Get(), 99);
        ::WaitForSingleObject(process_.Get(), 10000);
    }
}

HWND TSwfConvProcess::WaitForDialog(HWND excluded, DWORD timeoutMs) const {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    // The windows are looked at before the deadline is, so even a timeout of 0 gets one search.
    do {
        const HWND found = FindShownWindow([this, excluded](HWND window) {
            return ProcessOf(window) == processId_ && window != excluded && WindowClass(window) == L"#32770";
        });
        if (found != nullptr) {
            return found;
        }
        // Doubles as the pause between two searches, and cuts it short when the process ends.
        if (::WaitForSingleObject(process_.Get(), kPollMs) == WAIT_OBJECT_0) {
            return nullptr;
        }
    } while (::GetTickCount64() < deadline);
    return nullptr;
}

bool TSwfConvProcess::WaitUntilGone(HWND window, DWORD timeoutMs) const {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (::IsWindow(window)) {
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::Sleep(kPollMs);
    }
    return true;
}

std::optional<DWORD> TSwfConvProcess::WaitForExit(DWORD timeoutMs) const {
    if (::WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    // Read only after the process has ended: for a running one the system gives STILL_ACTIVE
    // (259), which looks like an ordinary status.
    DWORD status = 0;
    ::GetExitCodeProcess(process_.Get(), &status);
    return status;
}

std::vector<std::wstring> TSwfConvProcess::ModulePaths() const {
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    if (!::K32EnumProcessModules(process_.Get(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                                 &needed)) {
        return {};
    }
    // needed is the size in bytes for all modules, even those that did not fit. With 8-byte
    // handles and 300 modules it is 2400, which gives 300 and is cut to the 256 that were filled
    // in.
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::wstring> paths;
    for (HMODULE module : modules) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::K32GetModuleFileNameExW(process_.Get(), module, path, MAX_PATH);
        paths.emplace_back(path, length);
    }
    return paths;
}

std::string SystemText(DWORD code) {
    TLocalMemory buffer;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.Receiver()), 0, nullptr);
    std::wstring text(buffer.Get(), length);
    // The system's texts end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return ToUtf8(text);
}

std::wstring FullPath(const char* given) {
    wchar_t path[MAX_PATH] = {};
    ::GetFullPathNameW(ToWide(given).c_str(), MAX_PATH, path, nullptr);
    return path;
}

std::wstring WindowText(HWND window) {
    const auto length = static_cast<std::size_t>(Ask(window, WM_GETTEXTLENGTH, 0, 0));
    // One character more than the length, for the terminating null that WM_GETTEXT writes.
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<std::size_t>(
        Ask(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
    // WM_GETTEXTLENGTH may give more than the text really has, so the count actually copied
    // decides.
    text.resize(copied);
    return text;
}

std::wstring WindowClass(HWND window) {
    wchar_t name[256] = {};
    const int length = ::GetClassNameW(window, name, 256);
    // GetClassNameW gives 0 on failure, for instance when the window has just been destroyed. The
    // name is then empty and equals no class searched for.
    return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// EnumChildWindows also goes into the children of children, so nested controls are found without
// recursion here.
std::vector<HWND> Descendants(HWND parent, const std::wstring& className) {
    TChildSearch search{className, {}};
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForOutcome(const TSwfConvProcess& program, HWND excluded, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (ULONGLONG now = ::GetTickCount64(); now < deadline; now = ::GetTickCount64()) {
        // Each search gets only what is left of the one deadline: if the progress window turns up
        // after 2000 of 60000 ms, the next search has 58000. The loop condition keeps the
        // difference above zero.
        HWND window = program.WaitForDialog(excluded, static_cast<DWORD>(deadline - now));
        // The progress window is the one dialog with a progress bar.
        if (window == nullptr || Descendants(window, L"msctls_progress32").empty()) {
            return window;
        }
        // Otherwise the next search could find the same progress window again at once.
        excluded = window;
    }
    return nullptr;
}

std::vector<std::wstring> ComboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    const auto count = Ask(combo, CB_GETCOUNT, 0, 0);
    // An error from CB_GETCOUNT is CB_ERR (-1), for which the loop does not run and the list stays
    // empty.
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = static_cast<std::size_t>(Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
        // CB_GETLBTEXTLEN leaves out the terminating null, which CB_GETLBTEXT writes all the same;
        // the resize below drops it again.
        std::wstring entry(length + 1, L'\0');
        Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(length);
        entries.push_back(entry);
    }
    return entries;
}

bool IsOpenDialog(HWND dialog) {
    return ::GetDlgItem(dialog, kFileNameCombo) != nullptr || ::GetDlgItem(dialog, kFileNameEdit) != nullptr;
}

void ChooseInOpenDialog(HWND dialog, const std::wstring& path) {
    HWND fileName = ::GetDlgItem(dialog, kFileNameCombo);
    if (fileName == nullptr) {
        fileName = ::GetDlgItem(dialog, kFileNameEdit);
    }
    if (fileName == nullptr) {
        throw std::runtime_error("the open dialog has no file name box");
    }
    // Sent, so the path is in the box before the press of the button is posted.
    Ask(fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PressButton(dialog, IDOK);
}

void PressButton(HWND dialog, int id) {
    // Posted, not sent: the press may open a modal window, which would hold a sent message.
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Builds the LPARAM a real key press carries: repeat count 1 in the low word, the scan code from
// bit 16, the extended flag in bit 24, Alt in bit 29. For Enter with scan code 0x1C that is
// 0x001C0001, and 0x011C0001 for the keypad's. The release also sets bits 30 and 31, for a key
// that was down and is now let go.
void PressKey(HWND control, UINT virtualKey, TKeyFlags flags) {
    const UINT scanCode = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    LPARAM data = 1 | (scanCode << 16);
    if (flags == TKeyFlags::kfExtended) {
        data |= KF_EXTENDED << 16;
    }
    // With Alt held the keys come as system keys, with the context bit set.
    const bool alt = flags == TKeyFlags::kfAlt;
    if (alt) {
        data |= KF_ALTDOWN << 16;
    }
    ::PostMessageW(control, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, data);
    ::PostMessageW(control, alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, data | (3u << 30));
}

}  // namespace swfconv::test
