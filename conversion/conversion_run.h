#pragma once

#include <string>
#include <string_view>

#include "output_path.h"
#include "swf_header.h"
#include "user_interface.h"

namespace swfconv {

inline constexpr const char* kNotSwfMessage = "Keine gültige SWF-Datei!";

// One start of the program: asks for a file, converts it into the other form beside it and says
// what it wrote. Everything between the chosen file and the message runs inside the desktop's
// RunWithProgress, which may let the user cancel it: the run then ends as it ends when no file is
// chosen, without a message, leaving nothing new on disk. Every failure leaves as the exception of
// its kind, after the body, the output and the input have been released in that order; nothing
// new is left on disk then either, and a file that already had the output's name is untouched.
void RunConversion(TUserInterface& ui);

// "Die SWF-Datei \"intro.swf\" wird konvertiert …", what the desktop shows while it converts.
std::string ProgressText(std::string_view inputPath, const TPathRules& rules = kNativePathRules);

// "Die SWF-Datei \"intro.swf\" wurde komprimiert zu \"intro_comp.swf\"." for form, the input's form.
std::string SuccessMessage(TSwfForm form, std::string_view inputPath, std::string_view outputPath,
                           const TPathRules& rules = kNativePathRules);

}  // namespace swfconv
