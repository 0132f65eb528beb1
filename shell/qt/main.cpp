// swfconv on Linux: asks for one SWF file, writes its other form beside it and says so.

#include <QApplication>

#include "program.h"
#include "qt_desktop.h"
#include "qt_translation.h"

int main(int argc, char* argv[]) {
    // Qt sees the program's name only: options on the real command line are not ours to honour.
    char fallbackName[] = "swfconv";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QApplication application(qtArgc, qtArgv);
    swfconv::InstallQtTranslation(application);
    QApplication::setWindowIcon(swfconv::ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("swfconv"));

    swfconv::TQtDesktop desktop;
    return swfconv::RunProgram(desktop);
}
