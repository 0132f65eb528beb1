#pragma once

#include <string>

namespace swfconv {

// Control IDs of the message window, for whoever drives it from outside.
inline constexpr int kMessageTextId = 100;

// Shows a modal dialog without owner, with caption, the text and one "OK" button (IDOK, the
// default) that Escape presses as well. The text is shown whole: wrapped at word boundaries, and
// inside a word too long for a line, in a window at most two thirds of the monitor's work area wide
// that grows in height instead, centred on the work area. Returns when dismissed.
void ShowMessageWindow(const std::wstring& caption, const std::wstring& text);

}  // namespace swfconv
