// Starts the way the program does, in whatever language its environment names, and prints the
// texts Qt's own buttons would show, one a line: the file dialog's accept and cancel, then the
// progress window's cancel.

#include <cstdio>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "progress_window.h"
#include "qt_translation.h"
#include "swf_file_dialog.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    swfconv::InstallQtTranslation(application);
    swfconv::TSwfFileDialog dialog(swfconv::dkQtWidgets);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (buttons == nullptr || buttons->button(QDialogButtonBox::Open) == nullptr ||
        buttons->button(QDialogButtonBox::Cancel) == nullptr) {
        std::fputs("the dialog has no Open and Cancel buttons\n", stderr);
        return 1;
    }
    const swfconv::TProgressWindow progress(QStringLiteral("swfconv"), QStringLiteral("Probe"));
    const auto* progressCancel = progress.findChild<QPushButton*>();
    if (progressCancel == nullptr) {
        std::fputs("the progress window has no button\n", stderr);
        return 1;
    }
    std::printf("%s\n%s\n%s\n", buttons->button(QDialogButtonBox::Open)->text().toUtf8().constData(),
                buttons->button(QDialogButtonBox::Cancel)->text().toUtf8().constData(),
                progressCancel->text().toUtf8().constData());
    return 0;
}
