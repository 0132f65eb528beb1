#pragma once

#include <string>
#include <string_view>

namespace swfconv {

// UTF-8, the core's text, to UTF-16, the Win32 API's, and back.
std::wstring ToWide(std::string_view text);
std::string ToUtf8(std::wstring_view text);

}  // namespace swfconv
