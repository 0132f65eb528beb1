/*
 * Writes a dialog template front to back as 16-bit words. The constructor lays down the header,
 * then each AddItem appends one complete item. Nothing is patched later, so itemCount must equal
 * the number of AddItem calls.
 */
#include "dialog_template.h"

namespace swfconv {

TDialogTemplate::TDialogTemplate(DWORD style, std::wstring_view caption, std::uint16_t pointSize,
                                 std::wstring_view font, std::uint16_t itemCount) {
    Align();
    PutDword(style);
    PutDword(0);  // extended style
    Put(itemCount);
    Put(0);  // x, y, cx, cy: set once the text is measured
    Put(0);
    Put(0);
    Put(0);
    Put(0);  // no menu
    Put(0);  // the system's dialog class
    PutText(caption);
    // The system reads point size and font name only if style contains DS_SETFONT, so callers must
    // pass it.
    Put(pointSize);
    PutText(font);
}

void TDialogTemplate::AddItem(DWORD style, std::uint16_t id, std::uint16_t classAtom, std::wstring_view title) {
    BeginItem(style, id);
    Put(0xFFFF);  // a predefined class, by atom
    Put(classAtom);
    EndItem(title);
}

void TDialogTemplate::AddItem(DWORD style, std::uint16_t id, std::wstring_view className, std::wstring_view title) {
    BeginItem(style, id);
    PutText(className);
    EndItem(title);
}

void TDialogTemplate::BeginItem(DWORD style, std::uint16_t id) {
    Align();
    PutDword(style);
    PutDword(0);
    Put(0);
    Put(0);
    Put(0);
    Put(0);
    Put(id);
}

void TDialogTemplate::EndItem(std::wstring_view title) {
    PutText(title);
    Put(0);  // no creation data
}

void TDialogTemplate::PutDword(DWORD value) {
    // Low word first, as a little-endian DWORD lies in memory.
    Put(static_cast<std::uint16_t>(value & 0xFFFF));
    Put(static_cast<std::uint16_t>(value >> 16));
}

void TDialogTemplate::PutText(std::wstring_view text) {
    words_.insert(words_.end(), text.begin(), text.end());
    Put(0);
}

void TDialogTemplate::Align() {
    // An "OK" button takes 9 + 2 + 3 + 1 = 15 words, so the next item needs one word of padding.
    if (words_.size() % 2 != 0) {
        Put(0);
    }
}

}  // namespace swfconv
