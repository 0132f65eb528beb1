#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "allocation_failure.h"
#include "carried_metadata.h"
#include "posix_api.h"

namespace swfconv::carried_metadata {

using file_system::kSuccess;

namespace {

// ---- The extended attributes and inode flags of an open file.

// What get gives (a value or a list of names), or the error: ENODATA where the file has no such
// attribute, ENOTSUP where the file system keeps none.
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

TError AttributeOf(int fd, const char* name, std::string& value) {
    return ReadAttribute([&](void* buffer, std::size_t size) { return ::fgetxattr(fd, name, buffer, size); }, value);
}

// The names of the extended attributes the file fd lists, each ending in a NUL.
TError AttributeNamesOf(int fd, std::string& names) {
    return ReadAttribute(
        [&](void* buffer, std::size_t size) { return ::flistxattr(fd, static_cast<char*>(buffer), size); }, names);
}

TError SetAttribute(int fd, const char* name, const std::string& value) noexcept {
    return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0 ? kSuccess : LastError();
}

TError RemoveAttribute(int fd, const char* name) noexcept {
    return ::fremovexattr(fd, name) == 0 || errno == ENODATA ? kSuccess : LastError();
}

TError FlagsOf(int fd, int& flags) noexcept {
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? kSuccess : LastError();
}

TError SetFlags(int fd, int flags) noexcept {
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? kSuccess : LastError();
}

// The inode flags chattr sets on a file that a plain create keeps and a new file can be given.
// Immutable and append-only are not among them: such a file is never opened for writing.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                              FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL;

// ---- What a refusal means: nothing to carry, a piece not possible, or a failure.

// A file system that keeps no owner, mode, extended attribute or inode flag at all (FAT through
// FUSE, for one) answers that way; a file there has none to lose.
bool KeepsNone(TError error) noexcept {
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == ENOTTY;
}

// What the process may not give the new file (trusted.* and security.* as a user, another owner,
// a flag that needs a capability), or this file system does not take on it.
bool MayNotSet(TError error) noexcept {
    return error == EPERM || error == EINVAL || KeepsNone(error);
}

// The outcome of giving the new file one piece: done, not possible (kept false), or failed.
struct TStep {
    TError error = kSuccess;
    bool kept = true;

    bool GoesOn() const noexcept { return error == kSuccess && kept; }
};

// A set that failed: where the process may not give the new file this, it is not kept.
TStep Judged(TError error) noexcept {
    if (error == kSuccess) {
        return {};
    }
    return MayNotSet(error) ? TStep{kSuccess, false} : TStep{error, true};
}

// Owner and mode are kept by every file system but those that keep neither (fusefat answers
// fchown and fchmod with ENOSYS): there old and new file look the same anyway.
TStep JudgedOwnership(TError error) noexcept {
    return error == ENOSYS || error == EOPNOTSUPP ? TStep{} : Judged(error);
}

// ---- The access control lists, which decide who may use the file: POSIX ACLs, and the NT
// security descriptor of NTFS through ntfs-3g.

constexpr const char* kPosixAclName = "system.posix_acl_access";
constexpr const char* kNtfsAclName = "system.ntfs_acl";

bool IsAccessList(std::string_view name) noexcept {
    return name == kPosixAclName || name == kNtfsAclName;
}

// Whether a POSIX ACL in its extended-attribute form has entries beyond owner, owning group and
// others, which the permission bits cannot say: a little-endian version word, then entries of tag
// (16 bits), permissions (16 bits) and id (32 bits).
bool IsExtended(std::string_view acl) noexcept {
    constexpr unsigned kOwner = 0x01;
    constexpr unsigned kGroupObject = 0x04;
    constexpr unsigned kOthers = 0x20;
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    const auto byte = [&acl](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(acl[at])); };
    for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
        const unsigned tag = byte(at) | byte(at + 1) << 8;
        if (tag != kOwner && tag != kGroupObject && tag != kOthers) {
            return true;
        }
    }
    return false;
}

// ---- Each piece in turn.

TStep TakeOwner(const struct stat& old, int fd) noexcept {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return {LastError()};
    }
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) {
        return {};
    }
    // Root may give any owner; anyone may keep his own file's group where he is in it.
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 ? TStep{} : JudgedOwnership(LastError());
}

// Attributes ntfs-3g keeps but answers only when asked by name: the NTFS attributes (read-only,
// archive, ...). Its system.ntfs_attrib_be is the same value, in the other byte order.
constexpr const char* kUnlistedNames[] = {"system.ntfs_attrib"};
// Cleared by the kernel whenever the file is written or truncated: a plain create never keeps it,
// and new content must not inherit the old program's capabilities.
constexpr std::string_view kClearedByWrite = "security.capability";

// Every extended attribute but the access lists, as a plain create keeps them.
TStep TakeAttributes(int existing, int fd) {
    std::string listed;
    if (const TError error = AttributeNamesOf(existing, listed)) {
        return {KeepsNone(error) ? kSuccess : error};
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
        if (const TError error = AttributeOf(existing, name.c_str(), value)) {
            // Gone since it was listed, or one of the unlisted names this file system lacks.
            if (error == ENODATA || KeepsNone(error)) {
                continue;
            }
            return {error};
        }
        if (AttributeOf(fd, name.c_str(), current) == kSuccess && current == value) {
            continue;
        }
        if (const TStep step = Judged(SetAttribute(fd, name.c_str(), value)); !step.GoesOn()) {
            return step;
        }
    }
    return {};
}

TStep TakeFlags(int existing, int fd) noexcept {
    int old = 0;
    int now = 0;
    if (const TError error = FlagsOf(existing, old)) {
        return {KeepsNone(error) || error == EINVAL ? kSuccess : error};
    }
    if (const TError error = FlagsOf(fd, now)) {
        return (old & kCarriedFlags) == 0 ? TStep{} : Judged(error);
    }
    const int wanted = (now & ~kCarriedFlags) | (old & kCarriedFlags);
    return wanted == now ? TStep{} : Judged(SetFlags(fd, wanted));
}

// Gives fd the access list name of existing, exactly; where the old file has none beyond its
// permission bits, the new one keeps none either, not even one inherited from the folder's
// default list, which the old file never had. extended tells which it was.
TStep TakeAccessList(int existing, int fd, const char* name, bool& extended) {
    std::string old;
    const TError readError = AttributeOf(existing, name, old);
    if (readError != kSuccess && readError != ENODATA && !KeepsNone(readError)) {
        return {readError};
    }
    if (readError == kSuccess && std::string_view(name) == kPosixAclName && !IsExtended(old)) {
        // The permission bits say it all.
        old.clear();
    }
    extended = !old.empty();
    std::string current;
    const bool hasCurrent = AttributeOf(fd, name, current) == kSuccess;
    if (old.empty()) {
        return hasCurrent ? Judged(RemoveAttribute(fd, name)) : TStep{};
    }
    return hasCurrent && current == old ? TStep{} : Judged(SetAttribute(fd, name, old));
}

// The permission bits and access lists, last: until now the new file was its writer's alone.
TStep TakeAccess(const struct stat& old, int existing, int fd) {
    // The POSIX list first: where the old file has one, setting it sets the permission bits too;
    // where it has none, one the new file inherited goes before the bits are widened.
    bool extended = false;
    if (const TStep step = TakeAccessList(existing, fd, kPosixAclName, extended); !step.GoesOn()) {
        return step;
    }
    if (!extended) {
        // Set-user-ID and set-group-ID stay off, as a normal user's write clears them.
        struct stat now {};
        if (::fstat(fd, &now) != 0) {
            return {LastError()};
        }
        const mode_t mode = old.st_mode & 0777;
        if ((now.st_mode & 0777) != mode && ::fchmod(fd, mode) != 0) {
            if (const TStep step = JudgedOwnership(LastError()); !step.GoesOn()) {
                return step;
            }
        }
    }
    return TakeAccessList(existing, fd, kNtfsAclName, extended);
}

// Gives fd the owner and group of old where the process may, else the group alone where it may;
// now is then what fd has.
TError TakeOwnerOrGroup(const struct stat& old, int fd, struct stat& now) noexcept {
    if (::fstat(fd, &now) != 0) {
        return LastError();
    }
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) {
        return kSuccess;
    }
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (const TStep step = JudgedOwnership(LastError()); step.error != kSuccess) {
            return step.error;
        }
        // A user may give his own file only a group he is in.
        if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            if (const TStep step = JudgedOwnership(LastError()); step.error != kSuccess) {
                return step.error;
            }
        }
    }
    return ::fstat(fd, &now) == 0 ? kSuccess : LastError();
}

// ---- An access list for a copy owned by another user or group than its file, which gives the
// file's owner and group by name what the file gives them.

// One entry of a POSIX ACL, as its extended-attribute form holds it.
struct TAclEntry {
    unsigned tag;
    unsigned permissions;
    std::uint32_t id;
};

constexpr unsigned kUserObject = 0x01;
constexpr unsigned kNamedUser = 0x02;
constexpr unsigned kGroupObject = 0x04;
constexpr unsigned kNamedGroup = 0x08;
constexpr unsigned kMask = 0x10;
constexpr unsigned kOthers = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr std::uint32_t kAclVersion = 2;

unsigned Little(const std::string& bytes, std::size_t at, int count) noexcept {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void PutLittle(std::string& bytes, unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// The file's access as ACL entries: its list where it has one, else its permission bits.
TError AclEntriesOf(int fd, const struct stat& status, std::vector<TAclEntry>& entries) {
    std::string acl;
    if (const TError error = AttributeOf(fd, kPosixAclName, acl); error != kSuccess) {
        if (error != ENODATA && !KeepsNone(error)) {
            return error;
        }
        acl.clear();
    }
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        entries.push_back({Little(acl, at, 2), Little(acl, at + 2, 2), Little(acl, at + 4, 4)});
    }
    if (entries.empty()) {
        entries = {{kUserObject, (status.st_mode >> 6) & 7, kNoId},
                   {kGroupObject, (status.st_mode >> 3) & 7, kNoId},
                   {kOthers, status.st_mode & 7, kNoId}};
    }
    return kSuccess;
}

unsigned PermissionsOf(const std::vector<TAclEntry>& entries, unsigned tag) noexcept {
    for (const TAclEntry& entry : entries) {
        if (entry.tag == tag) {
            return entry.permissions;
        }
    }
    return 0;
}

// What the copy, of owner and group now, gets from the file's entries, of old: the file's owner and
// group by name where they are not the copy's, the named entries as the file's mask lets them
// through, and for the copy's own group what the file gives its group's members at most.
std::vector<TAclEntry> AclForCopy(const std::vector<TAclEntry>& file, const struct stat& old, const struct stat& now) {
    const unsigned mask =
        std::ranges::any_of(file, [](const TAclEntry& e) { return e.tag == kMask; }) ? PermissionsOf(file, kMask) : 7;
    const unsigned owner = PermissionsOf(file, kUserObject);
    const unsigned group = PermissionsOf(file, kGroupObject) & mask;
    const unsigned others = PermissionsOf(file, kOthers);
    const bool otherOwner = now.st_uid != old.st_uid;
    const bool otherGroup = now.st_gid != old.st_gid;
    // Members of another group get what the file gives them as others, and no more than its group.
    std::vector<TAclEntry> copy = {{kUserObject, owner, kNoId},
                                   {kGroupObject, otherGroup ? group & others : group, kNoId},
                                   {kOthers, others, kNoId}};
    for (const TAclEntry& entry : file) {
        const bool renamed = (entry.tag == kNamedUser && otherOwner && entry.id == old.st_uid) ||
                             (entry.tag == kNamedGroup && otherGroup && entry.id == old.st_gid);
        if ((entry.tag == kNamedUser || entry.tag == kNamedGroup) && !renamed) {
            copy.push_back({entry.tag, entry.permissions & mask, entry.id});
        }
    }
    if (otherOwner) {
        copy.push_back({kNamedUser, owner, static_cast<std::uint32_t>(old.st_uid)});
    }
    if (otherGroup) {
        copy.push_back({kNamedGroup, group, static_cast<std::uint32_t>(old.st_gid)});
    }
    unsigned copyMask = 0;
    for (const TAclEntry& entry : copy) {
        copyMask |=
            entry.tag == kNamedUser || entry.tag == kNamedGroup || entry.tag == kGroupObject ? entry.permissions : 0;
    }
    copy.push_back({kMask, copyMask, kNoId});
    return copy;
}

// The entries in their extended-attribute form: the kernel takes them only in the order of their
// tags and ids.
std::string EncodedAcl(std::vector<TAclEntry> entries) {
    std::ranges::sort(entries, {}, [](const TAclEntry& e) { return std::pair(e.tag, e.id); });
    std::string bytes;
    PutLittle(bytes, kAclVersion, 4);
    for (const TAclEntry& entry : entries) {
        PutLittle(bytes, entry.tag, 2);
        PutLittle(bytes, entry.permissions, 2);
        PutLittle(bytes, entry.id, 4);
    }
    return bytes;
}

// Where the copy cannot have an access list: the file's bits where the group is the file's, else
// no group rights at all.
TError GiveBitsOf(const struct stat& old, int from, int fd, const struct stat& now, TKeptCopyAccess& access) {
    if (now.st_gid == old.st_gid) {
        // The same group and others as the file's: the file's bits and lists give them nothing more.
        const TStep step = TakeAccess(old, from, fd);
        access = !step.kept ? caWithoutTheGroup : now.st_uid == old.st_uid ? caAsTheFile : caOwnedByTheWriter;
        return step.error;
    }
    access = caWithoutTheGroup;
    if (const TError error = RemoveAttribute(fd, kPosixAclName); error != kSuccess && !KeepsNone(error)) {
        return error;
    }
    return ::fchmod(fd, old.st_mode & 0707) == 0 ? kSuccess : JudgedOwnership(LastError()).error;
}

}  // namespace

TError GiveAccessOf(THandle existing, THandle copy, TKeptCopyAccess& access) noexcept {
    return WithMemory<ENOMEM>([&]() -> TError {
        const int from = Descriptor(existing);
        const int fd = Descriptor(copy);
        struct stat old {};
        struct stat now {};
        if (::fstat(from, &old) != 0) {
            return LastError();
        }
        if (const TError error = TakeOwnerOrGroup(old, fd, now)) {
            return error;
        }
        if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) {
            return GiveBitsOf(old, from, fd, now, access);
        }
        std::vector<TAclEntry> entries;
        if (const TError error = AclEntriesOf(from, old, entries)) {
            return error;
        }
        const TError error = SetAttribute(fd, kPosixAclName, EncodedAcl(AclForCopy(entries, old, now)));
        if (error == kSuccess) {
            access = caOwnedByTheWriter;
            return kSuccess;
        }
        return MayNotSet(error) ? GiveBitsOf(old, from, fd, now, access) : error;
    });
}

TError TakeMetadataFrom(THandle existing, THandle temporary, bool& kept) noexcept {
    return WithMemory<ENOMEM>([&]() -> TError {
        const int from = Descriptor(existing);
        const int fd = Descriptor(temporary);
        struct stat old {};
        if (::fstat(from, &old) != 0) {
            return LastError();
        }
        TStep step = TakeOwner(old, fd);
        if (step.GoesOn()) {
            step = TakeAttributes(from, fd);
        }
        if (step.GoesOn()) {
            step = TakeFlags(from, fd);
        }
        if (step.GoesOn()) {
            step = TakeAccess(old, from, fd);
        }
        kept = step.kept;
        return step.error;
    });
}

}  // namespace swfconv::carried_metadata
