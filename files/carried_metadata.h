#pragma once

#include "failures.h"
#include "file_system.h"

// The metadata a replacement carries over from the file it replaces, so that the replacement looks,
// to whoever reads the file's metadata, as a plain create's truncation of that file would: owner,
// group, extended attributes, inode flags, permission bits and access control lists. Where the new
// file cannot be given all of it, the replaced file must stay itself: the caller writes the new
// content into it instead. Internal to the core; each platform has its own
// carried_metadata_<platform>.cpp.
namespace swfconv::carried_metadata {

using file_system::TError;
using file_system::THandle;

// Gives the new file temporary (still owner-only, and not yet written) the metadata of the existing
// file, each piece only where it differs from the new file's own, in an order that widens the new
// file's access last: owner and group, extended attributes, inode flags, then the permission bits
// and access control lists. A file system that keeps none of a kind is no failure. Sets kept to
// false, and stops, at the first piece the process may not give the new file (another owner, a
// trusted attribute, a flag, an access list beyond its rights). Fails where a piece cannot be read
// or set for any other reason, rather than lose it. What writing the old file would have cleared (file capabilities,
// set-user-ID) is not carried over.
TError TakeMetadataFrom(THandle existing, THandle temporary, bool& kept) noexcept;

// Gives copy, the owner-only copy of the existing file's old content, that file's access, so that
// whoever may read the file may read the copy, and nobody more: its owner and group where the
// process may give them, else its group alone, then its permission bits and access lists. Where
// the copy cannot have the file's group, that group's rights and the access lists stay off it: the
// writer owns it, others get the file's rights for others. access says which it became. Fails
// where a piece cannot be read or set for another reason than the process's rights.
TError GiveAccessOf(THandle existing, THandle copy, TKeptCopyAccess& access) noexcept;

}  // namespace swfconv::carried_metadata
