#pragma once

#include <new>

#include "file_system.h"

namespace swfconv {

// Runs call, a file-layer call that needs memory of its own (names, values, wide paths), and gives
// its error; where that memory is refused, kOutOfMemory, the system's code for it (ENOMEM,
// ERROR_NOT_ENOUGH_MEMORY), so that the caller reports it as any other failed system call.
template <file_system::TError kOutOfMemory, typename Call>
file_system::TError WithMemory(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

}  // namespace swfconv
