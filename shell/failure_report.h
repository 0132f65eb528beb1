#pragma once

#include <string>
#include <string_view>

#include "failures.h"

namespace swfconv {

inline constexpr const char* kFailureReportTitle = "Anwendungsfehler";

// The failure report's text: "Exception %s in Modul %s bei %p.\r\n%s%s\r\n" with the kind's name,
// the executable's file name, the location in hexadecimal, the message, and "." unless the
// message is empty or already ends with one.
std::string FailureReportText(const Exception& failure, std::string_view moduleFileName);

// A code address the way the report prints it: upper-case hexadecimal, as wide as a pointer.
std::string FormatCodeLocation(const void* location);

}  // namespace swfconv
