#pragma once

// What a user can read of a file on POSIX, for comparing a file the program replaced with its twin
// that a plain create replaced (stat, getfacl, getfattr -d -m -).

#include <filesystem>
#include <string>

namespace swfconv::test {

// One property a line: the permission bits, owner and group, the number of names, the inode flags
// as lsattr reads them, the access control list as getfacl shows it, and every extended attribute
// with its value in hex, ntfs-3g's that it answers only by name included. Raises
// std::runtime_error when getfacl cannot be run.
std::string WhatAUserSees(const std::filesystem::path& file);

// The inode number of file, which a file written in place keeps; 0 where it cannot be read.
unsigned long InodeOf(const std::filesystem::path& file);

}  // namespace swfconv::test
