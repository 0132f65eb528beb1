#include "win32_api.h"

namespace swfconv {

std::wstring ToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The error of a call that has just failed; one that failed without saying why must still not pass
// for a success.
DWORD FailureOfTheLastCall() {
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_INVALID_NAME;
}

}  // namespace

DWORD ToLongPath(const std::string& path, std::wstring& longPath) {
    const std::wstring wide = ToWide(path);
    if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
        longPath = wide;
        return ERROR_SUCCESS;
    }
    std::wstring full;
    for (DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);;) {
        if (size == 0) {
            return FailureOfTheLastCall();
        }
        full.resize(size);
        const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
        if (length == 0) {
            return FailureOfTheLastCall();
        }
        if (length < size) {
            full.resize(length);
            break;
        }
        // The working folder changed between the two calls: length is the size it needs now, its NUL
        // included; one more keeps the loop finite where a system counts without the NUL.
        size = length + 1;
    }
    longPath = StartsWith(full, L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    return ERROR_SUCCESS;
}

}  // namespace swfconv
