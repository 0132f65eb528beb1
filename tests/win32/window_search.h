#pragma once

// The one search among the shown windows that the Windows tests make, of SwfConv.exe's process or
// of their own.

#include "win32_api.h"

#include <functional>

namespace swfconv::test {

// The first visible top-level window that accepts takes: of the thread threadId, or of every
// thread where it is 0; null where none is shown.
HWND FindShownWindow(const std::function<bool(HWND)>& accepts, DWORD threadId = 0);

// The process that made window.
DWORD ProcessOf(HWND window);

}  // namespace swfconv::test
