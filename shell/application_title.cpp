#include "application_title.h"

namespace swfconv {

namespace {

// Lower-cases ASCII letters only; a UTF-8 sequence passes through unchanged.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ApplicationTitleFrom(std::string_view executablePath, const TPathRules& rules) {
    std::string title = ExtractFileName(executablePath, rules);
    title = title.substr(0, title.find('.'));
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = AsciiLower(title[i]);
    }
    return title;
}

}  // namespace swfconv
