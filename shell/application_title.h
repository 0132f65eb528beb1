#pragma once

#include <string>
#include <string_view>

#include "output_path.h"

namespace swfconv {

// The program's title from its executable's path: the file name, cut at its first full stop, with
// every character after the first in lower case. "C:\Tools\MyTool.exe" gives "Mytool".
std::string ApplicationTitleFrom(std::string_view executablePath, const TPathRules& rules = kNativePathRules);

}  // namespace swfconv
