#pragma once

#include <cstdint>
#include <string>

#include "file_system.h"

// A file held open: the input opened for reading, and the reads, writes and questions on any
// open file.
namespace swfconv::file_system {

// What OpenForReading gives for something other than a regular file (a FIFO, a device, a socket, a
// pipe): no code of the system's says so. Bit 29 marks an application's own code on Windows, and
// no errno comes near it.
inline constexpr TError kNotARegularFile = (TError{1} << 29) | 1;

// True for the error of an OpenForReading refused because another program holds the file, where
// the system's own text for it would not say so.
bool IsHeldByAnotherProgram(TError error) noexcept;

// ---- Open files

// Move at most count bytes at position in one call. Return the count moved, 0 at the end of the
// file (reads only), or -1 when the call failed: a failure is never an end of file. A failed write
// gives the system's code in error.
std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept;
std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept;

TError SizeOf(THandle handle, std::int64_t& size) noexcept;
// Cuts the file, or extends it with zeros, to size bytes.
TError Truncate(THandle handle, std::int64_t size) noexcept;
// Whether the open files a and b are one and the same file.
TError IsSameFile(THandle a, THandle b, bool& same) noexcept;
// How many names the file has in all: more than one where hard links share it.
TError LinkCountOf(THandle handle, std::uint64_t& links) noexcept;
// Puts everything written so far on disk.
TError Sync(THandle handle) noexcept;
// Closes handle, which is gone afterwards whatever the result.
TError Close(THandle handle) noexcept;

// ---- The input

// Opens an existing regular file for reading only, held against every other opener (an exclusive
// lock on POSIX, no sharing on Windows). Never waits: not for a FIFO's writer, not for a lock.
// Gives kNotARegularFile for anything else than a regular file or a folder.
TError OpenForReading(const std::string& path, THandle& handle) noexcept;

}  // namespace swfconv::file_system
