/*
 * Builds a program title purely from path text.
 */
#include "application_title.h"

#include "ascii_case.h"

namespace swfconv {

std::string ApplicationTitleFrom(std::string_view executablePath, const TPathRules& rules) {
    std::string title = ExtractFileName(executablePath, rules);
    // Without a full stop, npos keeps the whole name.
    title = title.substr(0, title.find('.'));
    // An empty title never enters the loop.
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = AsciiLower(title[i]);
    }
    return title;
}

}  // namespace swfconv
