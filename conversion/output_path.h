#pragma once

#include <string>
#include <string_view>

namespace swfconv {

// Which characters end a folder or drive part of a path.
struct TPathRules {
    std::string_view delimiters;
};

inline constexpr TPathRules kWindowsPathRules{"\\:"};
inline constexpr TPathRules kPosixPathRules{"/"};
#ifdef _WIN32
inline constexpr TPathRules kNativePathRules = kWindowsPathRules;
#else
inline constexpr TPathRules kNativePathRules = kPosixPathRules;
#endif

// path with suffix put before its extension: the text from the last full stop, unless a delimiter
// follows that full stop. "C:\movies\intro.swf" + "_comp" gives "C:\movies\intro_comp.swf".
std::string BuildOutputPath(std::string_view path, std::string_view suffix, const TPathRules& rules = kNativePathRules);

// The text after the last delimiter; a path without one is its own file name.
std::string ExtractFileName(std::string_view path, const TPathRules& rules = kNativePathRules);

}  // namespace swfconv
