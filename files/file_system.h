#pragma once

#include <cstdint>
#include <string>

// What every call of the file layer takes and gives: the platform's handle of an open file or
// folder, and the system's error code with the codes the portable code reports itself. The calls
// themselves live one concept to a header (open_file.h, folder.h, temporary_calls.h,
// replacement.h), each with its _linux.cpp and _win32.cpp pair. Internal to the core. Nothing
// there raises: a failure comes back as the system's error code, and the caller decides which
// failure kind it is.
namespace swfconv::file_system {

// A descriptor or a HANDLE, depending on the platform.
using THandle = std::intptr_t;
inline constexpr THandle kNoHandle = -1;

// errno on POSIX, GetLastError() on Windows; 0 is success.
using TError = std::uint32_t;
inline constexpr TError kSuccess = 0;

// The codes a plain create of the output would have met in the cases the portable code detects
// itself: a folder, something other than a file, a chain of symbolic links without end.
extern const TError kIsAFolder;
extern const TError kNotAFile;
extern const TError kTooManyLinks;

// The system's text for error, without the final full stop or line break: the messages that quote
// it add their own punctuation.
std::string ErrorText(TError error);

}  // namespace swfconv::file_system
