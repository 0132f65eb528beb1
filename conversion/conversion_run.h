#pragma once

#include <string>
#include <string_view>

#include "output_path.h"
#include "swf_header.h"
#include "user_interface.h"

namespace swfconv {

inline constexpr const char* kNotSwfMessage = "Keine gültige SWF-Datei!";

// One start of the program: asks for a file, converts it into the other form beside it and says
// what it wrote. Every failure leaves as the exception of its kind, after the body, the output and
// the input have been released in that order; nothing new is left on disk then, and a file that
// already had the output's name is untouched.
void RunConversion(TUserInterface& ui);

// "Die SWF-Datei \"intro.swf\" wurde komprimiert zu \"intro_comp.swf\"." for form, the input's form.
std::string SuccessMessage(TSwfForm form, std::string_view inputPath, std::string_view outputPath,
                           const TPathRules& rules = kNativePathRules);

}  // namespace swfconv
