#pragma once

#include <cstdint>
#include <optional>

// What the operating system says of its memory, for the buffers that must not grow past what it
// can back; each platform has its own system_memory_<platform>.cpp. Internal to the core. Nothing
// here raises.
namespace swfconv::system_memory {

// How many more bytes the system can back now without the pages having nowhere to go: on Linux
// the available memory plus the free swap (/proc/meminfo), on Windows what the process may still
// commit, which is physical memory and page file together. Nothing where the system does not say
// (no /proc/meminfo, or one without those fields): the caller then sets no bound of its own.
// Costs a system call or a few; ask once per growth of a large buffer, not per small write.
std::optional<std::uint64_t> AvailableBytes() noexcept;

}  // namespace swfconv::system_memory
