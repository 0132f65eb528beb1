#pragma once

namespace swfconv {

// Makes the message window and its text present themselves to assistive tools as a QMessageBox
// and its label do, so that a screen reader reads the text when the window appears: the window as
// an alert named by its caption whose value is the text, the text as a static text named by what it
// shows, without the viewport and scroll bars it is built from. Holds for every accessible object
// made after the first call; later calls do nothing.
void InstallMessageAccessibility();

}  // namespace swfconv
