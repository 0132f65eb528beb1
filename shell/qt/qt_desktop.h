#pragma once

#include <optional>
#include <string>

#include <QIcon>

#include "program.h"
#include "swf_file_dialog.h"

namespace swfconv {

// The Linux desktop on Qt 6 Widgets. Needs a QApplication for its whole life.
class TQtDesktop final : public TDesktop {
public:
    // dkNative uses the desktop's own file dialog where it offers one; tests ask for Qt's own.
    explicit TQtDesktop(TDialogKind dialogKind = dkNative) : dialogKind_(dialogKind) {}

    std::optional<std::string> ChooseSwfFile() override;
    // Runs work on a thread of its own while this thread answers the windows: the busy cursor
    // throughout, and the progress window (progress_window.h) once work takes longer than
    // kProgressWindowDelayMilliseconds, whose cancel is passed on to work.
    void RunWithProgress(const std::string& text, const TConversionWork& work) override;
    void ShowInfoMessage(const std::string& text) override;
    void ShowFailureReport(const Exception& failure) override;

private:
    TDialogKind dialogKind_;
};

// The failure report's text as its window shows it: the platform's line ends in place of
// "\r\n", and no line break after the last line.
QString FailureReportDisplayText(const Exception& failure);

// The program's icon in every size compiled into the executable.
QIcon ApplicationIcon();

}  // namespace swfconv
