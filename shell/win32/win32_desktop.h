#pragma once

#include <optional>
#include <string>

#include "program.h"

namespace swfconv {

// The full path of the running executable, UTF-8.
std::string ModuleFilePath();

// The program's title: ApplicationTitleFrom the executable's own path ("SwfConv.exe" gives
// "Swfconv").
std::string ApplicationTitle();

// The desktop on the raw Win32 API: the common file-open dialog, a modal message window and the
// system's message box for the failure report. No window of its own outlives a call.
class TWin32Desktop final : public TDesktop {
public:
    // The common open dialog with the SWF filter; the path of the chosen file, or nothing when
    // the user cancels.
    std::optional<std::string> ChooseSwfFile() override;

    // Runs work on a thread of its own under the wait cursor, with the progress window
    // (progress_window.h) once it takes longer than a second.
    void RunWithProgress(const std::string& text, const TConversionWork& work) override;

    // A modal window centred on the screen, captioned ApplicationTitle(), with the whole text
    // wrapped to fit it and one "OK" button that Enter and Escape press as well.
    void ShowInfoMessage(const std::string& text) override;

    // A task-modal message box without owner: stop icon, one OK button, title "Anwendungsfehler".
    void ShowFailureReport(const Exception& failure) override;
};

}  // namespace swfconv
