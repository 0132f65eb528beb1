#pragma once

#include "win32_api.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace swfconv {

// The system's classes of the controls a dialog template names by atom.
inline constexpr std::uint16_t kButtonAtom = 0x0080;
inline constexpr std::uint16_t kStaticAtom = 0x0082;

// A dialog template built in memory (DLGTEMPLATE followed by its items), WORD by WORD, for the
// program's own windows: a dialog of the class a message box also uses, without menu, in the font
// given. Position and size are left at 0, for the dialog to set once it has measured its text.
class TDialogTemplate {
public:
    TDialogTemplate(DWORD style, std::wstring_view caption, std::uint16_t pointSize, std::wstring_view font,
                    std::uint16_t itemCount);

    // An item of a predefined class, by its atom.
    void AddItem(DWORD style, std::uint16_t id, std::uint16_t classAtom, std::wstring_view title);
    // An item of a registered class, by its name (a common control's, such as PROGRESS_CLASSW).
    void AddItem(DWORD style, std::uint16_t id, std::wstring_view className, std::wstring_view title);

    const DLGTEMPLATE* Get() const noexcept { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void BeginItem(DWORD style, std::uint16_t id);
    void EndItem(std::wstring_view title);
    void Put(std::uint16_t word) { words_.push_back(word); }
    void PutDword(DWORD value);
    void PutText(std::wstring_view text);
    // Template and items start on DWORD boundaries; the vector's storage itself is aligned.
    void Align();

    std::vector<std::uint16_t> words_;
};

}  // namespace swfconv
