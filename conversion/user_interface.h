#pragma once

#include <optional>
#include <string>

namespace swfconv {

// What the conversion run needs from the desktop. Each shell implements it; tests script it.
class TUserInterface {
public:
    virtual ~TUserInterface() = default;

    // The full path (UTF-8) of an existing file the user chose, or nothing when cancelled.
    virtual std::optional<std::string> ChooseSwfFile() = 0;

    // Shows text modally and returns when the user has dismissed it.
    virtual void ShowInfoMessage(const std::string& text) = 0;
};

}  // namespace swfconv
