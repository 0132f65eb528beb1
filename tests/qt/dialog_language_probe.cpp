// Starts the way the program does, in whatever language its environment names, and prints the
// texts Qt's own file dialog would show on its two buttons, one a line: accept, then cancel.

#include <cstdio>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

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
    std::printf("%s\n%s\n", buttons->button(QDialogButtonBox::Open)->text().toUtf8().constData(),
                buttons->button(QDialogButtonBox::Cancel)->text().toUtf8().constData());
    return 0;
}
