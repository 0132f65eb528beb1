#pragma once

#include <string>
#include <string_view>

namespace swfconv {

// Which characters end a folder or drive part of a path.
struct TPathRules {
    std::string_view delimiters;
};

// Backslash and colon: what names the output and the files in messages on Windows. The file layer's
// kFolderDelimiters (folder_win32.cpp) also cuts at '/', which the Win32 calls take as a
// backslash, to open the folder the system would; the open dialog gives backslashes only.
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
