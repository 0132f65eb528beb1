#pragma once

// <windows.h> the way every Win32 file of this program wants it: Unicode, lean, without min/max
// macros. Included first, before any other header that might pull <windows.h> in.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace swfconv {

// UTF-8, the program's text, to UTF-16, the Win32 API's, and back. An invalid sequence is replaced
// as the system's conversion replaces it, never refused; only the allocation can raise.
std::wstring ToWide(std::string_view text);
std::string ToUtf8(std::wstring_view text);

// path in the form that no length limit applies to, into longPath: made full, then given the
// \\?\ prefix (\\?\UNC\ for a share); one that already has a \\?\ or \\.\ prefix stays as it is.
// For the system calls only: messages quote the path as the user chose it. Returns ERROR_SUCCESS,
// or the error of the call that could not make the path full (longPath is then left as it was).
DWORD ToLongPath(const std::string& path, std::wstring& longPath);

}  // namespace swfconv
