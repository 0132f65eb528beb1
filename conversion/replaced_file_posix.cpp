#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "output_path.h"
#include "replaced_file.h"

namespace swfconv::file_system {

namespace {

int Descriptor(THandle handle) {
    return static_cast<int>(handle);
}

TError LastError() {
    return static_cast<TError>(errno);
}

#ifdef __linux__
// The value of the extended attribute name of the file at path (handle: of the open file), or the
// error: ENODATA where it has none, ENOTSUP where the file system keeps no such attribute.
template <typename Get>
TError ReadAttribute(Get get, std::string& value) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            return LastError();
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return kSuccess;
        }
        // Grown since it was measured: measured again.
        if (errno != ERANGE) {
            return LastError();
        }
    }
}

TError AttributeOfPath(const std::string& path, const char* name, std::string& value) {
    return ReadAttribute([&](void* buffer, std::size_t size) { return ::getxattr(path.c_str(), name, buffer, size); },
                         value);
}

TError AttributeOfHandle(int fd, const char* name, std::string& value) {
    return ReadAttribute([&](void* buffer, std::size_t size) { return ::fgetxattr(fd, name, buffer, size); }, value);
}

// The names of the extended attributes the file at path lists, each ending in a NUL.
TError AttributeNamesOf(const std::string& path, std::string& names) {
    return ReadAttribute(
        [&](void* buffer, std::size_t size) { return ::listxattr(path.c_str(), static_cast<char*>(buffer), size); },
        names);
}

TError SetAttribute(int fd, const char* name, const std::string& value) noexcept {
    return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0 ? kSuccess : LastError();
}

TError RemoveAttribute(int fd, const char* name) noexcept {
    return ::fremovexattr(fd, name) == 0 || errno == ENODATA ? kSuccess : LastError();
}
#else
TError AttributeOfPath(const std::string&, const char*, std::string&) {
    return ENOTSUP;
}

TError AttributeOfHandle(int, const char*, std::string&) {
    return ENOTSUP;
}

TError AttributeNamesOf(const std::string&, std::string&) {
    return ENOTSUP;
}

TError SetAttribute(int, const char*, const std::string&) noexcept {
    return ENOTSUP;
}

TError RemoveAttribute(int, const char*) noexcept {
    return ENOTSUP;
}

#endif

// A file system that keeps no owner, mode or extended attribute at all (FAT through FUSE, for
// one) answers that way; a file there has none to lose.
bool KeepsNone(TError error) noexcept {
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// What cp --preserve=xattr leaves out too: an attribute the process may not set (trusted.* and
// security.* as a user), or that this file system does not take under that name.
bool MayNotSet(TError error) noexcept {
    return error == EPERM || KeepsNone(error);
}

// The access control lists, which decide who may use the file; the new file must get them or the
// output is refused. POSIX ACLs, and the NT security descriptor of NTFS through ntfs-3g.
constexpr const char* kPosixAclName = "system.posix_acl_access";
constexpr const char* kNtfsAclName = "system.ntfs_acl";
// Attributes ntfs-3g keeps but answers only when asked by name: the NTFS attributes (read-only,
// archive, ...). Its system.ntfs_attrib_be is the same value, in the other byte order.
constexpr const char* kUnlistedNames[] = {"system.ntfs_attrib"};
// Cleared by the kernel whenever the file is written or truncated: a plain create never keeps it,
// and new content must not inherit the old program's capabilities.
constexpr std::string_view kClearedByWrite = "security.capability";

bool IsAccessList(std::string_view name) noexcept {
    return name == kPosixAclName || name == kNtfsAclName;
}

// What a POSIX ACL in its extended-attribute form says of the owning group: a little-endian
// version word, then entries of tag (16 bits), permissions (16 bits) and id (32 bits).
struct TAclSummary {
    // Entries beyond owner, owning group and others: the permission bits cannot say it.
    bool extended = false;
    // The owning group's permissions as the mask leaves them.
    unsigned groupPermissions = 0;
};

TAclSummary SummaryOf(std::string_view acl) noexcept {
    constexpr unsigned kOwner = 0x01;
    constexpr unsigned kGroupObject = 0x04;
    constexpr unsigned kMask = 0x10;
    constexpr unsigned kOthers = 0x20;
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    const auto byte = [&acl](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(acl[at])); };
    TAclSummary summary;
    unsigned group = 0;
    unsigned mask = 07;
    for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
        const unsigned tag = byte(at) | byte(at + 1) << 8;
        const unsigned permissions = (byte(at + 2) | byte(at + 3) << 8) & 07;
        if (tag == kGroupObject) {
            group = permissions;
        } else if (tag == kMask) {
            mask = permissions;
            summary.extended = true;
        } else if (tag != kOwner && tag != kOthers) {
            summary.extended = true;
        }
    }
    summary.groupPermissions = group & mask;
    return summary;
}

// Gives the new file fd the access control list name of the file at path, exactly. Where the old
// file has none beyond its permission bits, the new one keeps none either: not even one inherited
// from the folder's default list, which the old file never had.
TError TakeAccessList(const std::string& path, int fd, const char* name, bool groupKept) {
    std::string old;
    const TError readError = AttributeOfPath(path, name, old);
    if (readError != kSuccess && readError != ENODATA && !KeepsNone(readError)) {
        return readError;
    }
    std::string current;
    const bool hasCurrent = AttributeOfHandle(fd, name, current) == kSuccess;
    if (readError == kSuccess && std::string_view(name) == kPosixAclName) {
        const TAclSummary summary = SummaryOf(old);
        if (!summary.extended) {
            // The permission bits, which the new file has already, say it all.
            old.clear();
        } else if (!groupKept && summary.groupPermissions != 0) {
            // Its owning group's entry would go to the new file's other group.
            return EPERM;
        }
    }
    if (old.empty()) {
        return hasCurrent ? RemoveAttribute(fd, name) : kSuccess;
    }
    return hasCurrent && current == old ? kSuccess : SetAttribute(fd, name, old);
}

struct TListingCloser {
    void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};

// Runs call, which needs memory for its names and values; a refusal of that memory is its failure.
template <typename Call>
TError WithMemory(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}
}  // namespace

std::string StoredSpelling(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    struct stat status {};
    const std::unique_ptr<DIR, TListingCloser> listing(::opendir(folder.empty() ? "." : folder.c_str()));
    if (listing == nullptr || ::stat(path.c_str(), &status) != 0) {
        return path;
    }
    const auto sameLetters = [&name](std::string_view entry) {
        return std::ranges::equal(entry, name, [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    };
    // The entry whose letters match but for ASCII case; else, for a spelling that differs beyond
    // ASCII, the one entry of the same file by inode number (which FUSE file systems do not keep
    // from one spelling to the next, but ext4's case-insensitive folders and ntfs-3g do).
    std::vector<std::string> byLetters;
    std::vector<std::string> byInode;
    bool asGiven = false;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName == name) {
            asGiven = true;
            break;
        }
        if (sameLetters(entryName)) {
            byLetters.emplace_back(entryName);
        } else if (entry->d_ino == status.st_ino) {
            byInode.emplace_back(entryName);
        }
    }
    if (asGiven) {
        return path;
    }
    if (byLetters.size() == 1) {
        return folder + byLetters.front();
    }
    return byLetters.empty() && byInode.size() == 1 ? folder + byInode.front() : path;
}

TError TakeAccessFrom(const std::string& path, THandle handle) noexcept {
    return WithMemory([&]() -> TError {
        const int fd = Descriptor(handle);
        struct stat old {};
        struct stat now {};
        if (::stat(path.c_str(), &old) != 0 || ::fstat(fd, &now) != 0) {
            return LastError();
        }
        // Owner and group where the process may give them (root may; anyone may keep his own group),
        // before the mode, which a change of owner could clear.
        if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0 && !KeepsNone(LastError()) && now.st_gid != old.st_gid) {
                [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            }
            if (::fstat(fd, &now) != 0) {
                return LastError();
            }
        }
        // The permission bits; set-user-ID and set-group-ID stay off, as a normal user's write
        // clears them.
        const mode_t mode = old.st_mode & 0777;
        if ((now.st_mode & 0777) != mode && ::fchmod(fd, mode) != 0 && !KeepsNone(LastError())) {
            return LastError();
        }
        // After the mode, which would rewrite the list's mask.
        const bool groupKept = now.st_gid == old.st_gid;
        if (const TError error = TakeAccessList(path, fd, kPosixAclName, groupKept)) {
            return error;
        }
        return TakeAccessList(path, fd, kNtfsAclName, groupKept);
    });
}

TError TakeAttributesFrom(const std::string& path, THandle handle) noexcept {
    return WithMemory([&]() -> TError {
        const int fd = Descriptor(handle);
        std::string listed;
        if (const TError error = AttributeNamesOf(path, listed); error != kSuccess && !KeepsNone(error)) {
            return error;
        }
        std::vector<std::string> names;
        for (std::size_t at = 0; at < listed.size();) {
            const std::size_t end = listed.find('\0', at);
            names.push_back(listed.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? listed.size() : end + 1;
        }
        names.insert(names.end(), std::begin(kUnlistedNames), std::end(kUnlistedNames));
        std::string value;
        std::string current;
        for (const std::string& name : names) {
            if (name.empty() || IsAccessList(name) || name == kClearedByWrite) {
                continue;
            }
            if (const TError error = AttributeOfPath(path, name.c_str(), value)) {
                // Gone since it was listed, or one of the unlisted names this file system lacks.
                if (error == ENODATA || KeepsNone(error)) {
                    continue;
                }
                return error;
            }
            if (AttributeOfHandle(fd, name.c_str(), current) == kSuccess && current == value) {
                continue;
            }
            if (const TError error = SetAttribute(fd, name.c_str(), value); error != kSuccess && !MayNotSet(error)) {
                return error;
            }
        }
        return kSuccess;
    });
}

}  // namespace swfconv::file_system
