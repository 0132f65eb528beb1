#pragma once

namespace swfconv {

// How wide, in pixels, the message window lays its text out, the same on both desktops. natural
// is the text's width on unbroken lines, longestWord the width of its widest word. A text
// narrower than preferred stays on one line, a longer one wraps at preferred, a word longer than
// that widens the lines up to widest, and only a word longer still is broken inside. Never
// narrower than narrowest unless widest is; never narrower than one pixel.
int MessageTextWidth(int natural, int longestWord, int narrowest, int preferred, int widest);

// The widest a message window may be on a screen (or work area) screenWidth pixels wide: two
// thirds of it, so that it stays a window beside others rather than a band across the screen.
int WidestMessageWindow(int screenWidth);

}  // namespace swfconv
