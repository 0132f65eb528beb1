#include "win32_api.h"

#include "system_memory.h"

namespace swfconv::system_memory {

std::optional<std::uint64_t> AvailableBytes() noexcept {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) {
        return std::nullopt;
    }
    // What this process may still commit: the commit limit (physical memory plus page file) less
    // what is committed already. Adding ullAvailPhys would count the physical memory twice.
    return status.ullAvailPageFile;
}

}  // namespace swfconv::system_memory
