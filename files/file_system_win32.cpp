/*
 * Supplies the portable error codes as Windows codes and fetches the system's text for an error,
 * trimmed and converted to UTF-8, or the bare number where there is none.
 */
#include "file_layer_win32.h"

#include <cstddef>
#include <string>

#include "file_system.h"
#include "scoped_handles.h"

namespace swfconv::file_system {

// What CreateFileW says of a folder.
const TError kIsAFolder = ERROR_ACCESS_DENIED;
const TError kNotAFile = ERROR_INVALID_FUNCTION;
const TError kTooManyLinks = ERROR_CANT_RESOLVE_FILENAME;

std::string ErrorText(TError error) {
    TLocalMemory buffer;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(buffer.Receiver()), 0, nullptr);
    if (length == 0 || buffer.Get() == nullptr) {
        return "Code " + std::to_string(error);
    }
    std::size_t size = length;
    // Control characters, spaces and full stops go in any mix: "Access is denied." plus CR LF
    // shrinks from 19 characters to 16.
    while (size > 0 && (buffer.Get()[size - 1] <= L' ' || buffer.Get()[size - 1] == L'.')) {
        --size;
    }
    return ToUtf8(std::wstring_view(buffer.Get(), size));
}

}  // namespace swfconv::file_system
