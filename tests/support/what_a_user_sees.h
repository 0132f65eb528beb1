#pragma once

// What a user can read of a file beside its content, for comparing a file the program replaced with
// its twin that a plain create replaced (twin_check.h): on POSIX what stat, lsattr, getfacl and
// getfattr -d -m - show; on Windows what Explorer and a program read, its attributes and its
// security descriptor (owner, group, access list).

#include <filesystem>
#include <string>

namespace swfconv::test {

// POSIX: one property a line: the permission bits, owner and group, the number of names, the inode flags
// as lsattr reads them, the access control list as getfacl shows it, and every extended attribute
// with its value in hex, ntfs-3g's that it answers only by name included. Raises
// std::runtime_error when getfacl cannot be run. Windows: the attributes and the descriptor in SDDL.
std::string WhatAUserSees(const std::filesystem::path& file);

// The inode number of file, which a file written in place keeps; 0 where it cannot be read. POSIX.
unsigned long InodeOf(const std::filesystem::path& file);

}  // namespace swfconv::test
