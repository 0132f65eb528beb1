#pragma once

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace swfconv::test {

// How long a test waits for a window before it gives up and closes whatever is open: as long as
// the Windows driver waits, since a flush to disk (the output's, Qt's settings) can hold a run for
// tens of seconds where other programs write much.
inline constexpr int kWindowWaitMilliseconds = 60000;

// Closes every modal window, innermost first, so that a test that went wrong cannot hang.
void CloseAllModalWindows();

// Runs action on the first visible, active top-level window of type Window as soon as it is shown, from
// inside the modal loop that shows it. Fails the test, and closes every modal window, if no such
// window appears in time.
template <typename Window>
void WhenShown(std::function<void(Window&)> action) {
    auto* timer = new QTimer(qApp);
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Window*>(widget);
            // Active, so that keys reach its focus widget as a keyboard's would.
            if (window != nullptr && window->isVisible() && window->isActiveWindow()) {
                timer->stop();
                timer->deleteLater();
                delete waited;
                action(*window);
                return;
            }
        }
        *waited += timer->interval();
        if (*waited >= kWindowWaitMilliseconds) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            ADD_FAILURE() << "no " << Window::staticMetaObject.className() << " appeared";
            CloseAllModalWindows();
        }
    });
    timer->start();
}

}  // namespace swfconv::test

namespace swfconv::test {

// Fails the test, and closes the window, if window is still open a few seconds from now: for
// checking that a key or click dismissed it without hanging the test.
void ExpectClosedSoon(QWidget& window);

// Sends a key press and release to the window's focus widget, as a keyboard would.
void PressKey(QWidget& window, Qt::Key key);

}  // namespace swfconv::test
