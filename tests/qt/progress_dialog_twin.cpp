// A QProgressDialog with a caption, a label text and a value given on the command line, used as the
// documentation has a program use one: the twin that the accessibility test reads beside the
// program's progress window. Ends with status 0 once cancelled.
// Usage: swfconv_progress_dialog_twin CAPTION TEXT VALUE

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QProgressDialog>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: swfconv_progress_dialog_twin CAPTION TEXT VALUE\n", stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QProgressDialog dialog;
    dialog.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    dialog.setLabelText(QString::fromLocal8Bit(argv[2]));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(std::atoi(argv[3]));
    dialog.exec();
    return 0;
}
