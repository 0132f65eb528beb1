#pragma once

namespace swfconv {

// c lower-cased where it is an ASCII letter; every byte of a UTF-8 sequence stays as it is. For
// names compared or shown without the locale's rules.
inline char AsciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace swfconv
