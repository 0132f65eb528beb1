#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace swfconv::file_system {

namespace {

// Large transfers go in pieces the kernel accepts in one call.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;
// A large write goes to the kernel in pieces of this size, each handed on to the disk at once.
constexpr std::int64_t kWritePiece = std::int64_t{8} << 20;

int Descriptor(THandle handle) {
    return static_cast<int>(handle);
}

TError LastError() {
    return static_cast<TError>(errno);
}

// Repeats a call that a signal interrupted; gives its result otherwise.
template <typename Call>
auto Uninterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// The name under which the kernel lets a descriptor's file be linked into a folder.
std::array<char, 32> ProcessFdPath(int fd) noexcept {
    std::array<char, 32> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
    return path;
}

#ifdef __linux__
// Starts putting the bytes between begin and end on disk without waiting, so that the fsync
// before the output is renamed finds little left to do. Only a hint: a failing device write still
// surfaces in that fsync.
void StartWriteback(int fd, std::int64_t begin, std::int64_t end) noexcept {
    ::sync_file_range(fd, begin, end - begin, SYNC_FILE_RANGE_WRITE);
}

// An unnamed file in folder (ext4, xfs, btrfs, tmpfs, ...), or -1 with errno set. It gets its name
// later through /proc, so where /proc will not show the descriptor (not mounted, or a process that
// gave up root and is no longer dumpable) there is none to be had.
int OpenUnnamedIn(const std::string& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    char target[1];
    if (::readlink(ProcessFdPath(fd).data(), target, sizeof target) < 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

// What a file system or kernel without unnamed files answers.
bool LacksUnnamedFiles(int error) noexcept {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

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
void StartWriteback(int, std::int64_t, std::int64_t) noexcept {}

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

int OpenUnnamedIn(const std::string&) noexcept {
    errno = EOPNOTSUPP;
    return -1;
}

bool LacksUnnamedFiles(int error) noexcept {
    return error == EOPNOTSUPP;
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

const TError kIsAFolder = EISDIR;
const TError kNotAFile = EINVAL;
const TError kTooManyLinks = ELOOP;
const std::string_view kFolderDelimiters = "/";
const std::string_view kTemporaryPrefix = ".";

std::string ErrorText(TError error) {
    return std::strerror(static_cast<int>(error));
}

bool IsNameTaken(TError error) noexcept {
    return error == EEXIST;
}

bool IsHeldByAnotherProgram(TError error) noexcept {
    // The lock's refusal, and an open refused for another program's lease: "Resource temporarily
    // unavailable" tells a user neither.
    return error == EWOULDBLOCK;
}

std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept {
    const auto piece = static_cast<std::size_t>(std::min(count, kMaxTransfer));
    return Uninterrupted([&] { return ::pread(Descriptor(handle), buffer, piece, position); });
}

std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept {
    const auto piece = static_cast<std::size_t>(std::min(count, kWritePiece));
    const ssize_t put = Uninterrupted([&] { return ::pwrite(Descriptor(handle), buffer, piece, position); });
    if (put < 0) {
        error = LastError();
    } else if (put > 0) {
        // The disk works on this piece while the next is copied.
        StartWriteback(Descriptor(handle), position, position + put);
    }
    return put;
}

TError SizeOf(THandle handle, std::int64_t& size) noexcept {
    struct stat status {};
    if (::fstat(Descriptor(handle), &status) != 0) {
        return LastError();
    }
    size = status.st_size;
    return kSuccess;
}

TError Sync(THandle handle) noexcept {
    return Uninterrupted([&] { return ::fsync(Descriptor(handle)); }) == 0 ? kSuccess : LastError();
}

TError Close(THandle handle) noexcept {
    // Not retried on EINTR: on Linux the descriptor is gone either way, and the data has been
    // synced before any close whose failure matters.
    if (::close(Descriptor(handle)) != 0 && errno != EINTR) {
        return LastError();
    }
    return kSuccess;
}

TError OpenForReading(const std::string& path, THandle& handle) noexcept {
    // Read-only: the input is never written, so a write-protected file must still convert.
    // Non-blocking, so that a FIFO without a writer cannot hold the program in open().
    const int fd = Uninterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        return LastError();
    }
    struct stat status {};
    TError refusal = kSuccess;
    if (::fstat(fd, &status) != 0) {
        refusal = LastError();
    } else if (S_ISDIR(status.st_mode)) {
        refusal = kIsAFolder;
    } else if (!S_ISREG(status.st_mode)) {
        refusal = kNotAFile;
    } else if (Uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
        // Only a lock held by another process refuses the input. A file system that cannot lock a
        // read-only descriptor exclusively (NFS: EBADF; others: ENOLCK, EOPNOTSUPP) must not make
        // every file on it unusable; an advisory lock is all POSIX offers there anyway.
        refusal = LastError();
    }
    if (refusal != kSuccess) {
        ::close(fd);
        return refusal;
    }
    handle = fd;
    return kSuccess;
}

TError InspectEntry(const std::string& path, TEntryKind& kind) noexcept {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            kind = ekMissing;
            return kSuccess;
        }
        return LastError();
    }
    kind = S_ISREG(status.st_mode)   ? ekFile
           : S_ISDIR(status.st_mode) ? ekFolder
           : S_ISLNK(status.st_mode) ? ekLink
                                     : ekOther;
    return kSuccess;
}

TError ReadLinkText(const std::string& path, std::string& text) {
    for (std::size_t capacity = 256;; capacity *= 2) {
        text.resize(capacity);
        const ssize_t length = ::readlink(path.c_str(), text.data(), capacity);
        if (length < 0) {
            return LastError();
        }
        if (static_cast<std::size_t>(length) < capacity) {
            text.resize(static_cast<std::size_t>(length));
            return kSuccess;
        }
    }
}

bool IsAbsoluteLinkText(std::string_view text) noexcept {
    return !text.empty() && text.front() == '/';
}

TError CheckMayWrite(const std::string& path) noexcept {
    // The effective ids decide, as they would for an open: root may write a read-only file.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? kSuccess : LastError();
}

TError CreateNew(const std::string& path, THandle& handle) noexcept {
    // Mode 0666 so that the umask decides, exactly as for a plain create.
    const int fd =
        Uninterrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666); });
    if (fd < 0) {
        return LastError();
    }
    handle = fd;
    return kSuccess;
}

TError CreateUnnamed(const std::string& folder, THandle& handle) noexcept {
    const int fd = Uninterrupted([&] { return OpenUnnamedIn(folder.empty() ? std::string(".") : folder); });
    if (fd >= 0) {
        handle = fd;
        return kSuccess;
    }
    if (LacksUnnamedFiles(errno)) {
        handle = kNoHandle;
        return kSuccess;
    }
    return LastError();
}

TError NameUnnamed(THandle handle, const std::string& path) noexcept {
    return ::linkat(AT_FDCWD, ProcessFdPath(Descriptor(handle)).data(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? kSuccess
               : LastError();
}

std::string StoredSpelling(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    struct stat status {};
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr || ::stat(path.c_str(), &status) != 0) {
        if (listing != nullptr) {
            ::closedir(listing);
        }
        return path;
    }
    const auto sameLetters = [&name](std::string_view entry) {
        return entry.size() == name.size() && std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                   const auto lower = [](char c) {
                       return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                   };
                   return lower(a) == lower(b);
               });
    };
    // The entry whose letters match but for ASCII case; else, for a spelling that differs beyond
    // ASCII, the one entry of the same file by inode number (which FUSE file systems do not keep
    // from one spelling to the next, but ext4's case-insensitive folders and ntfs-3g do).
    std::vector<std::string> byLetters;
    std::vector<std::string> byInode;
    bool asGiven = false;
    while (const dirent* entry = ::readdir(listing)) {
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
    ::closedir(listing);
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

TError Replace(const std::string& temporaryPath, const std::string& targetPath, bool) noexcept {
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        return LastError();
    }
    // The new name must survive a power cut as well as the data it points to. A failure here is not
    // reported: the complete file is already in place and the old one gone, so nothing is left to
    // keep, and a report could only claim the conversion failed when it did not.
    const std::string folder = FolderOf(targetPath);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        Uninterrupted([&] { return ::fsync(fd); });
        ::close(fd);
    }
    return kSuccess;
}

void Remove(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

}  // namespace swfconv::file_system
