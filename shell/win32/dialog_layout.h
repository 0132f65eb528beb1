#pragma once

#include "win32_api.h"

#include <string>

namespace swfconv {

// Dialog units of dialog, which follow its font and the screen's scaling, in pixels.
int DialogUnitsX(HWND dialog, int units);
int DialogUnitsY(HWND dialog, int units);

// The work area of the monitor the system put window on.
RECT WorkArea(HWND window);

// How the program's text controls (SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX) paint their text, and
// so how it is measured: left-aligned, wrapped at word boundaries and, inside a word too long for
// a line, wherever the line is full; tabs expanded; an '&' shown as it is.
inline constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX;

// The size in pixels that text takes in textControl's font, wrapped at the width MessageTextWidth
// gives for preferred and widest.
SIZE MeasureText(HWND textControl, const std::wstring& text, int preferred, int widest);

// The frame's extra width and height around a client area, for dialog's styles.
SIZE FrameAround(HWND dialog);

// Gives dialog the client size and puts it in the middle of its work area, its caption always on it.
void CentreOnWorkArea(HWND dialog, int clientWidth, int clientHeight);

}  // namespace swfconv
