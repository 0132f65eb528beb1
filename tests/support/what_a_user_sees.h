#pragma once

// What a user can read of a file on POSIX, for comparing a file the program replaced with its twin
// that a plain create replaced (stat, getfacl, getfattr -d -m -).

#include <filesystem>
#include <string>

namespace swfconv::test {

// Whether the owner and group are part of the comparison: not where the writer may not give the
// new file the old one's, which a plain create keeps.
enum class TOwnership { owCompared, owLeftOut };
using enum TOwnership;

// One property a line: the permission bits, owner and group (unless left out), the access control
// list as getfacl shows it, and every extended attribute with its value in hex, ntfs-3g's that it
// answers only by name included. Raises std::runtime_error when getfacl cannot be run.
std::string WhatAUserSees(const std::filesystem::path& file, TOwnership ownership = owCompared);

// Runs command with /bin/sh; gives its exit status and fills output with what it printed.
int RunCommand(const std::string& command, std::string& output);
// The path quoted for /bin/sh.
std::string Quoted(const std::filesystem::path& path);

}  // namespace swfconv::test
