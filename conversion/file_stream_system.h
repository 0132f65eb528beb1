#pragma once

#include <cstdint>

// The one system call per piece that each platform's file_stream_<platform>.cpp gives the portable
// TFileStream loops. Internal to the core.
namespace swfconv::file_system {

// Moves at most count bytes at position in one call, as much as the platform takes at once.
// Returns the count moved: 0 at the end of the file, or when the call failed. Never raises.
std::int64_t ReadPiece(std::intptr_t handle, void* buffer, std::int64_t count, std::int64_t position) noexcept;
std::int64_t WritePiece(std::intptr_t handle, const void* buffer, std::int64_t count,
                        std::int64_t position) noexcept;

}  // namespace swfconv::file_system
