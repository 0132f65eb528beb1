#pragma once

#include <string>
#include <string_view>

#include "file_system.h"
#include "folder.h"

// The system calls of the temporary (temporary_file.h): its creation, named or unnamed, the name
// given to an unnamed one, and its delete mark.
namespace swfconv::file_system {

// What starts the name of a temporary.
extern const std::string_view kTemporaryPrefix;

// True for the error of a create that found the name taken.
bool IsNameTaken(TError error) noexcept;

// Creates the file name in folder, which must not exist, for reading and writing: owner-only
// where ownerOnly, else with the permissions a plain create would give it. On Windows the file is
// marked to be deleted when its handle closes, so that a killed process leaves nothing, as it leaves
// no unnamed file, until KeepOnClose takes the mark off.
TError CreateNew(const TFolder& folder, const std::string& name, bool ownerOnly, THandle& handle) noexcept;
// Lets the file CreateNew made outlive its handle from now on; where that fails, the file still goes
// when the handle closes. Nothing to do on POSIX.
TError KeepOnClose(THandle handle) noexcept;
// Puts that mark back on the open file, so that it goes when handle closes, wherever its folder is
// by then; gives whether it is on. Always false on POSIX, which removes a file by its name.
bool DeleteOnClose(THandle handle) noexcept;
// Creates a file without a name in folder for reading and writing, so that nothing is left when the
// process dies; its permissions as for CreateNew. Gives kNoHandle, and success, where the file
// system offers no such files.
TError CreateUnnamed(const TFolder& folder, bool ownerOnly, THandle& handle) noexcept;
// Gives the unnamed file handle the name name in folder, which must not exist.
TError NameUnnamed(THandle handle, const TFolder& folder, const std::string& name) noexcept;

}  // namespace swfconv::file_system
