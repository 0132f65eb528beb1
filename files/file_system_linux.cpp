/*
 * Supplies the portable error codes as errno values and turns an error code into strerror's text.
 */
#include "file_system.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace swfconv::file_system {

const TError kIsAFolder = EISDIR;
const TError kNotAFile = EINVAL;
const TError kTooManyLinks = ELOOP;

std::string ErrorText(TError error) {
    return std::strerror(static_cast<int>(error));
}

}  // namespace swfconv::file_system
