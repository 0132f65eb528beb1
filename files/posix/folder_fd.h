#pragma once

#include <fcntl.h>

#include "folder.h"
#include "posix_api.h"

// The descriptor of a TFolder as the Linux files of the file layer pass it on. Internal to the
// core.
namespace swfconv::file_system {

// The folder descriptor for the *at calls.
inline int FolderFd(const TFolder& folder) {
    return folder.Handle() == kNoHandle ? AT_FDCWD : Descriptor(folder.Handle());
}

// Opens the folder itself for reading, for the calls that cannot take an O_PATH descriptor.
inline int OpenListing(const TFolder& folder) noexcept {
    return Uninterrupted([&] { return ::openat(FolderFd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

}  // namespace swfconv::file_system
