/*
 * Builds the base failure with the address it was raised from, and joins fixed German wording with
 * a path or reason into message texts; the caller picks the kind and throws it.
 */
#include "failures.h"

#include <utility>

namespace swfconv {

// Inlined, this would record the return address of the function that raises, not the raise site.
[[gnu::noinline]] Exception::Exception(std::string message)
    : message_(std::move(message)), location_(__builtin_return_address(0)) {}

Exception::Exception(std::string message, const void* location) : message_(std::move(message)), location_(location) {}

std::string OpenErrorMessage(const std::string& path, const std::string& systemText) {
    return "Datei " + path + " kann nicht geöffnet werden. " + systemText;
}

std::string CreateErrorMessage(const std::string& path, const std::string& systemText) {
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + systemText;
}

std::string WriteErrorMessage(const std::string& systemText) {
    return std::string(kWriteErrorMessage) + ". " + systemText;
}

std::string OldContentKeptText(const std::string& path) {
    return "Der bisherige Inhalt der Datei liegt in \"" + path + "\"";
}

}  // namespace swfconv
