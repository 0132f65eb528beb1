#pragma once

#include <string>

#include "user_interface.h"

namespace swfconv {

// Control IDs of the progress window, for whoever drives it from outside; its button is IDCANCEL.
inline constexpr int kProgressTextId = 101;
inline constexpr int kProgressBarId = 102;

// How long work may take before its progress window appears.
inline constexpr unsigned kProgressWindowDelayMilliseconds = 1000;

// Runs work on a thread of its own while this thread answers its window, and returns once work has
// ended, raising on this thread what work raised. Should work take longer than
// kProgressWindowDelayMilliseconds, a dialog without owner appears, centred on the work area, with
// caption, text (wrapped as the message window wraps its text), a progress bar control with the
// share work reports (0 to 100) and a Cancel button in the user's interface language ("Cancel",
// "Abbrechen"), which Escape and the close box press as well; pressing it hides the window and
// cancels work. The window has no default button: Return and keypad Enter do nothing. Over the
// window the cursor is the one that says the program works but takes clicks.
void RunWithProgressWindow(const std::wstring& caption, const std::wstring& text, const TConversionWork& work);

}  // namespace swfconv
