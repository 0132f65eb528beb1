/*
 * Keeps tests driven from inside modal loops moving: keys go in, and a window still visible at its
 * deadline fails the test.
 */
#include "window_driver.h"

#include <QDialog>
#include <QPointer>
#include <QTest>

namespace swfconv::test {

void CloseAllModalWindows() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        // A window that refuses to close would keep this loop running forever.
        if (QApplication::activeModalWidget() == modal) {
            break;
        }
    }
}

void ExpectClosedSoon(QWidget& window) {
    // QPointer turns null if the window is destroyed first.
    QTimer::singleShot(5000, qApp, [watched = QPointer<QWidget>(&window)] {
        if (watched && watched->isVisible()) {
            ADD_FAILURE() << watched->metaObject()->className() << " is still open";
            CloseAllModalWindows();
        }
    });
}

void PressKey(QWidget& window, Qt::Key key) {
    QWidget* focused = window.focusWidget();
    QTest::keyClick(focused != nullptr ? focused : &window, key);
}

}  // namespace swfconv::test
