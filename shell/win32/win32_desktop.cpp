#include "win32_desktop.h"

#include "win32_api.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "application_title.h"
#include "failure_report.h"
#include "message_window.h"
#include "output_path.h"
#include "progress_window.h"

namespace swfconv {

namespace {

// In the dialog's own notation; the dialog wants each '|' as a NUL and the list closed by two.
constexpr std::wstring_view kSwfFileFilter = L"Shockwave Flash Files (*.swf)|*.swf|Alle Dateien (*.*)|*.*";

std::wstring DialogFilter(std::wstring_view filter) {
    std::wstring list(filter);
    std::replace(list.begin(), list.end(), L'|', L'\0');
    list.append(2, L'\0');
    return list;
}

// Long enough for any path the system can hand back, long-path prefix included.
constexpr DWORD kPathCapacity = 32768;

// The wait cursor while it lives, where the pointer is over no window that sets its own; the
// arrow again at its end.
class TWaitCursor {
public:
    TWaitCursor() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }
    ~TWaitCursor() { ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW)); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

std::string ModuleFilePath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            return ToUtf8(std::wstring_view(path.data(), length));
        }
        path.resize(path.size() * 2);
    }
}

std::string ApplicationTitle() {
    return ApplicationTitleFrom(ModuleFilePath(), kWindowsPathRules);
}

std::optional<std::string> TWin32Desktop::ChooseSwfFile() {
    const std::wstring filter = DialogFilter(kSwfFileFilter);
    std::vector<wchar_t> path(kPathCapacity, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kPathCapacity;
    dialog.lpstrDefExt = L"swf";
    // No title, folder or file name: the system's defaults. Single selection is the default too.
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;
    // False on cancel and on a dialog failure alike; either way there is no file to convert.
    if (!::GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return ToUtf8(path.data());
}

void TWin32Desktop::RunWithProgress(const std::string& text, const TConversionWork& work) {
    const TWaitCursor busy;
    RunWithProgressWindow(ToWide(ApplicationTitle()), ToWide(text), work);
}

void TWin32Desktop::ShowInfoMessage(const std::string& text) {
    ShowMessageWindow(ToWide(ApplicationTitle()), ToWide(text));
}

void TWin32Desktop::ShowFailureReport(const Exception& failure) {
    const std::string text = FailureReportText(failure, ExtractFileName(ModuleFilePath(), kWindowsPathRules));
    ::MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(kFailureReportTitle).c_str(),
                  MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace swfconv
