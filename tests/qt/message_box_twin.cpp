// A QMessageBox with a caption, a text and an icon given on the command line, shown as the
// system's message box would show the program's message: the twin that the accessibility test reads
// beside the program's own window.
// Usage: swfconv_message_box_twin none|critical CAPTION TEXT

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    if (argc != 4 || (std::strcmp(argv[1], "none") != 0 && std::strcmp(argv[1], "critical") != 0)) {
        std::fputs("usage: swfconv_message_box_twin none|critical CAPTION TEXT\n", stderr);
        return 2;
    }
    const QMessageBox::Icon icon = std::strcmp(argv[1], "critical") == 0 ? QMessageBox::Critical : QMessageBox::NoIcon;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QMessageBox box(icon, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return 0;
}
