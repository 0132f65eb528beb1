/*
 * Splits paths purely as text, without asking the file system, so a path need not exist.
 */
#include "output_path.h"

namespace swfconv {

std::string BuildOutputPath(std::string_view path, std::string_view suffix, const TPathRules& rules) {
    const auto dot = path.rfind('.');
    // A full stop in a folder name does not count: "a.b\film" with "_comp" gives "a.b\film_comp".
    const bool hasExtension =
        dot != std::string_view::npos && path.find_first_of(rules.delimiters, dot) == std::string_view::npos;
    const std::size_t stemLength = hasExtension ? dot : path.size();
    std::string result;
    result.reserve(path.size() + suffix.size());
    result.append(path.substr(0, stemLength)).append(suffix).append(path.substr(stemLength));
    return result;
}

std::string ExtractFileName(std::string_view path, const TPathRules& rules) {
    const auto delimiter = path.find_last_of(rules.delimiters);
    // A path ending in a delimiter gives an empty name.
    return std::string(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1));
}

}  // namespace swfconv
