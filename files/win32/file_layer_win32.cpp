/*
 * Queries and delete-marks files through open handles, each failure going back to the caller as an
 * invalid handle or a system error code.
 */
#include "file_layer_win32.h"

#include <string>
#include <utility>

namespace swfconv::file_system {

TKernelHandle OpenToAsk(const std::wstring& name) {
    return TKernelHandle(Retried([&] {
        return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
}

TError FinalPathOfHandle(HANDLE file, std::wstring& end) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, text.data(), static_cast<DWORD>(text.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return ::GetLastError();
        }
        // On success length omits the NUL, so it is below the buffer's size: 20 characters in 260
        // give 20. A path of 300 gives 301, and the next round has 302.
        if (length < text.size()) {
            text.resize(length);
            // Written only here, so a failure leaves the caller's end as it was.
            end = std::move(text);
            return kSuccess;
        }
        // Too small: length is the size needed, its NUL included; one more keeps the loop finite
        // where a system counts without the NUL.
        text.resize(length + 1);
    }
}

TError MarkForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    // The file goes once its handles are closed; until then, deleted as false takes the mark back.
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? kSuccess
                                                                                                     : ::GetLastError();
}

}  // namespace swfconv::file_system
