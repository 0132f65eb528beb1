#pragma once

#include <string>

namespace swfconv {

// Control IDs of the message window, for whoever drives it from outside.
inline constexpr int kMessageTextId = 100;

// Shows a modal dialog without owner, centred on the screen, with caption, the text word-wrapped
// and one "OK" button (IDOK, the default) that Escape presses as well. Returns when dismissed.
void ShowMessageWindow(const std::wstring& caption, const std::wstring& text);

}  // namespace swfconv
