#pragma once

#include <string>

#include "file_system.h"

// What the new file takes over from the file it replaces, so that the replacement looks, to
// whoever reads the file's name and metadata, as a plain create's truncation of that file would:
// the name's spelling, owner, group, permission bits, access control lists and extended
// attributes. Internal to the core; each platform has its own replaced_file_<platform>.cpp.
namespace swfconv::file_system {

// The existing file at path under its name as the folder stores it: a case-insensitive file system
// finds FILM_COMP.SWF for Film_comp.swf, and a plain create would keep that spelling. path itself
// where the folder has no other spelling of it or cannot be read.
std::string StoredSpelling(const std::string& path);
// Gives the new file handle the owner, group and permission bits of the existing file at path, each
// only where it differs from the new file's own, where the platform keeps them on the file and the
// process may set them; a file system that keeps no owner or mode is no failure. Then the old file's
// access control list, exactly. Fails where the old file has an access control list beyond its
// permission bits that the new file cannot get, or whose owning group's entry would, with a group
// the process may not give, grant that entry to another group.
TError TakeAccessFrom(const std::string& path, THandle handle) noexcept;
// Gives the new file handle the extended attributes of the existing file at path, as a copy that
// keeps them would: one the process may not set, or the file system does not take under that name,
// is left out, as is one that writing the old file would have cleared. Fails where an attribute
// cannot be read, or cannot be set for any other reason, rather than lose it.
TError TakeAttributesFrom(const std::string& path, THandle handle) noexcept;

}  // namespace swfconv::file_system
