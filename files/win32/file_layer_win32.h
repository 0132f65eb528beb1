#pragma once

#include "win32_api.h"

#include <string>

#include "allocation_failure.h"
#include "file_system.h"
#include "scoped_handles.h"

// What the Windows files of the file layer do the same way: the HANDLE a handle holds, the
// retries while a scanner holds a file for a moment, the error of a call, the memory for wide
// paths, the open that only asks, and the delete mark. Internal to the core.
namespace swfconv::file_system {

inline HANDLE Native(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

inline THandle Stored(HANDLE handle) {
    return reinterpret_cast<THandle>(handle);
}

// A scanner or an indexer that opens a file for a moment makes the calls on it fail with one of
// these; SQLite's Windows layer waits them out the same way.
inline bool IsPassingRefusal(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Whether a Win32 call that gives a success flag, or a handle, succeeded.
inline bool Succeeded(BOOL result) {
    return result != FALSE;
}

inline bool Succeeded(HANDLE result) {
    return result != nullptr && result != INVALID_HANDLE_VALUE;
}

// Runs call (a Win32 call that gives a success flag or a handle) again, after pauses growing from
// 20 to 100 ms, 300 ms in all, while it meets a refusal that may pass. Leaves the last call's error
// for GetLastError.
template <typename Call>
auto Retried(Call call) {
    constexpr int kRetries = 5;
    constexpr DWORD kPauseStepMs = 20;
    for (int retry = 1;; ++retry) {
        const auto result = call();
        const DWORD error = ::GetLastError();
        if (Succeeded(result) || retry > kRetries || !IsPassingRefusal(error)) {
            ::SetLastError(error);
            return result;
        }
        ::Sleep(kPauseStepMs * static_cast<DWORD>(retry));
    }
}

// The error of the Win32 call that gave result, kSuccess where it succeeded.
template <typename Result>
TError ErrorOf(Result result) {
    return Succeeded(result) ? kSuccess : ::GetLastError();
}

// Runs call, which needs memory for its wide paths; a refusal of that memory is its failure.
template <typename Call>
TError WithWidePaths(Call call) noexcept {
    return WithMemory<ERROR_NOT_ENOUGH_MEMORY>(call);
}

// The file that name leads to, links followed, opened to be asked about only: without any access
// asked, that open is refused neither for rights nor for another program's hold.
TKernelHandle OpenToAsk(const std::wstring& name);

// The path of the open file, links followed, in its long form.
TError FinalPathOfHandle(HANDLE file, std::wstring& end);

// Sets or clears the delete mark of the open file, which needs DELETE access.
TError MarkForDeletion(HANDLE file, bool deleted);

}  // namespace swfconv::file_system
