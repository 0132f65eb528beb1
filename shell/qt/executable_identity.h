#pragma once

#include <string>

namespace swfconv {

// The running executable's full path as the file system spells it, symbolic links resolved.
// Needs a QCoreApplication.
std::string ExecutablePath();

// The program's title from the executable's file name: "swfconv" stays "swfconv".
std::string ApplicationTitle();

}  // namespace swfconv
