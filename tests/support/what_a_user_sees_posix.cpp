/*
 * Renders a file's metadata as text, so that two files can be compared as strings. WhatAUserSees
 * gathers it in a fixed order from lstat, the inode flags, the getfacl command and the extended
 * attributes. A missing file gives a text of its own and unreadable flags give the reason, while a
 * failing getfacl raises.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

#include "child_process.h"
#include "files.h"
#include "what_a_user_sees.h"

namespace swfconv::test {

namespace {

// ntfs-3g keeps these without listing them.
constexpr const char* kUnlistedNames[] = {"system.ntfs_attrib", "system.ntfs_acl"};

// The value of name, or nothing when the file has none.
bool AttributeOf(const std::string& path, const std::string& name, std::string& value) {
    // With a size of 0, getxattr only reports the value's length, which sizes the buffer for the
    // second call.
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) {
        return false;
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    // The value may have shrunk between the calls, so it is cut to the bytes read. A failed second
    // call empties it and counts as no attribute.
    value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return got >= 0;
}

// The inode flags in hex, or why there are none to read.
std::string FlagsOf(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, and O_NOFOLLOW refuses a
    // symbolic link, in line with the lstat in WhatAUserSees.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::strerror(errno);
    }
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!read) {
        return std::strerror(error);
    }
    std::ostringstream text;
    text << std::hex << flags;
    return text.str();
}

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, byte 0xE9 would be negative and its shift would index before
        // kDigits. Cast first, it gives "e9".
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace

// Uses stat, so it follows a symbolic link, unlike WhatAUserSees.
unsigned long InodeOf(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? static_cast<unsigned long>(status.st_ino) : 0;
}

std::string WhatAUserSees(const std::filesystem::path& file) {
    const std::string path = file.string();
    std::ostringstream seen;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return "missing: " + std::string(std::strerror(errno)) + "\n";
    }
    // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits:
    // 0100644 prints as 644.
    seen << "mode " << std::oct << (status.st_mode & 07777) << std::dec << "\n";
    seen << "owner " << status.st_uid << "\ngroup " << status.st_gid << "\n";
    seen << "links " << status.st_nlink << "\n";
    seen << "flags " << FlagsOf(path) << "\n";
    std::string acl;
    // The -- keeps a path that begins with a dash from being read as an option.
    if (RunCommand("getfacl --omit-header --absolute-names -- " + Quoted(file), acl) != 0) {
        throw std::runtime_error("getfacl failed on " + path + ": " + acl);
    }
    seen << "getfacl:\n" << acl;
    // The set sorts the names and drops duplicates, so the order in which a file system lists them
    // does not show. The unlisted names are tried on each file and print nothing where they are
    // absent.
    std::set<std::string> names(std::begin(kUnlistedNames), std::end(kUnlistedNames));
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size > 0) {
        std::string listed(static_cast<std::size_t>(size), '\0');
        listed.resize(
            static_cast<std::size_t>(std::max<ssize_t>(0, ::listxattr(path.c_str(), listed.data(), listed.size()))));
        // Each name ends in a NUL: for user.a and user.b, at moves from 0 to 7 to 14.
        for (std::size_t at = 0; at < listed.size();) {
            const std::size_t end = listed.find('\0', at);
            names.insert(listed.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? listed.size() : end + 1;
        }
    }
    std::string value;
    for (const std::string& name : names) {
        if (AttributeOf(path, name, value)) {
            seen << "xattr " << name << " = " << Hex(value) << "\n";
        }
    }
    return seen.str();
}

}  // namespace swfconv::test
