#pragma once

#include <cerrno>

#include "file_system.h"

// What every POSIX file of the core does the same way: the descriptor a handle holds, errno as the
// file layer's error, a call repeated when a signal interrupts it. Internal to the core.
namespace swfconv {

inline int Descriptor(file_system::THandle handle) noexcept {
    return static_cast<int>(handle);
}

inline file_system::TError LastError() noexcept {
    return static_cast<file_system::TError>(errno);
}

// Repeats call, a system call that fails with a negative result and errno, for as long as a signal
// interrupts it (EINTR); gives its result otherwise. Not for close(), whose descriptor is gone
// however it ends.
template <typename Call>
auto Uninterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

}  // namespace swfconv
