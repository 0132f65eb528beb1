// The accessibility events that a window sends about itself from being shown to being dismissed, for
// the message window and for a QMessageBox with the same caption and text: a screen reader learns
// from them that an alert appeared. Prints both and ends with status 1 when they differ.
// Needs a platform whose accessibility is active, as on a desktop with an AT-SPI bus and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; ends with status 2 when it does not become active.

#include <cstdio>

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QMetaEnum>
#include <QStringList>
#include <QTimer>

#include "message_window.h"

namespace {

QObject* watched = nullptr;
QStringList* seen = nullptr;

void Record(QAccessibleEvent* event) {
    if (watched != nullptr && event->object() == watched) {
        *seen << QString::fromLatin1(QMetaEnum::fromType<QAccessible::Event>().valueToKey(event->type()));
    }
}

// Shows window, dismisses it once it is the active window, and gives the events it sent meanwhile.
QStringList EventsOf(QDialog& window) {
    QStringList events;
    watched = &window;
    seen = &events;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&window] {
        if (window.isActiveWindow()) {
            window.accept();
        }
    });
    poll.start(10);
    // A window that never becomes active is dismissed all the same.
    QTimer::singleShot(20000, &window, &QDialog::reject);
    window.exec();
    watched = nullptr;
    seen = nullptr;
    return events;
}

}  // namespace

int main(int argc, char* argv[]) {
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const QDeadlineTimer deadline(20000);
    while (!QAccessible::isActive() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!QAccessible::isActive()) {
        std::fputs("Qt's accessibility did not become active: no AT-SPI bus?\n", stderr);
        return 2;
    }
    QAccessible::installUpdateHandler(Record);
    const QString caption = QStringLiteral("swfconv");
    const QString text = QString::fromUtf8(argc > 1 ? argv[1] : "Keine gültige SWF-Datei!");

    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    const QStringList twin = EventsOf(box);
    swfconv::TMessageWindow window(caption, text, swfconv::miNone);
    const QStringList ours = EventsOf(window);

    std::printf("QMessageBox: %s\nswfconv:     %s\n", qPrintable(twin.join(QLatin1Char(' '))),
                qPrintable(ours.join(QLatin1Char(' '))));
    return ours == twin && !twin.isEmpty() ? 0 : 1;
}
