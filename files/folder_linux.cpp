#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "folder_fd.h"
#include "posix_api.h"

namespace swfconv::file_system {

namespace {

struct TListingCloser {
    void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};

}  // namespace

const std::string_view kFolderDelimiters = "/";

TError OpenFolder(const TFolder* base, const std::string& path, TFolder& folder) {
    // O_PATH: walking to a folder needs no right to list it, and the kernel applies its own checks
    // to every symbolic link on the way, as it would for a plain create.
    const bool absolute = !path.empty() && path.front() == '/';
    const int from = absolute || base == nullptr ? AT_FDCWD : FolderFd(*base);
    const int fd = Uninterrupted(
        [&] { return ::openat(from, path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        return LastError();
    }
    folder = TFolder(fd, absolute || base == nullptr ? path : base->Path() + path);
    return kSuccess;
}

TError InspectEntry(const TFolder& folder, const std::string& name, TEntryKind& kind) noexcept {
    struct stat status {};
    if (::fstatat(FolderFd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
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

TError FollowLink(const TFolder& folder, const std::string& name, std::string& text) {
    // The kernel walks the chain from here as a plain create would, refusing a link that
    // protected_symlinks keeps it from following (EACCES, for root too). Only a chain that ends in
    // a missing name is walked on by hand, to create that name as the plain create would.
    const int probe = Uninterrupted([&] { return ::openat(FolderFd(folder), name.c_str(), O_PATH | O_CLOEXEC); });
    if (probe >= 0) {
        ::close(probe);
    } else if (errno != ENOENT) {
        return LastError();
    }
    for (std::size_t capacity = 256;; capacity *= 2) {
        text.resize(capacity);
        const ssize_t length = ::readlinkat(FolderFd(folder), name.c_str(), text.data(), capacity);
        if (length < 0) {
            return LastError();
        }
        if (static_cast<std::size_t>(length) < capacity) {
            text.resize(static_cast<std::size_t>(length));
            return kSuccess;
        }
    }
}

TError OpenExisting(const TFolder& folder, const std::string& name, THandle& handle, TError& readRefusal) noexcept {
    // O_CREAT, so that the kernel applies protected_regular as it would to a plain create; without
    // O_TRUNC, so that nothing of the file changes. For reading as well where the user may: a file
    // written in place keeps its old content until the new one is complete.
    const auto open = [&](int access) {
        return Uninterrupted([&] {
            return ::openat(FolderFd(folder), name.c_str(),
                            access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        });
    };
    readRefusal = kSuccess;
    int fd = open(O_RDWR);
    if (fd < 0 && errno == EACCES) {
        readRefusal = EACCES;
        fd = open(O_WRONLY);
    }
    if (fd < 0) {
        return LastError();
    }
    struct stat status {};
    TError refusal = kSuccess;
    if (::fstat(fd, &status) != 0) {
        refusal = LastError();
    } else if (!S_ISREG(status.st_mode)) {
        // Swapped for something else since it was inspected.
        refusal = S_ISDIR(status.st_mode) ? kIsAFolder : kNotAFile;
    }
    if (refusal != kSuccess) {
        ::close(fd);
        return refusal;
    }
    handle = fd;
    return kSuccess;
}

std::string StoredSpelling(const TFolder& folder, const std::string& name, THandle existing) {
    struct stat status {};
    const int listingFd = OpenListing(folder);
    if (listingFd < 0) {
        return name;
    }
    const std::unique_ptr<DIR, TListingCloser> listing(::fdopendir(listingFd));
    if (listing == nullptr) {
        ::close(listingFd);
        return name;
    }
    if (::fstat(Descriptor(existing), &status) != 0) {
        return name;
    }
    const auto sameLetters = [&name](std::string_view entry) {
        return std::ranges::equal(entry, name, [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    };
    // The entry whose letters match but for ASCII case; else, for a spelling that differs beyond
    // ASCII, the one entry of the same file by inode number (which FUSE file systems do not keep
    // from one spelling to the next, but ext4's case-insensitive folders and ntfs-3g do).
    std::vector<std::string> byLetters;
    std::vector<std::string> byInode;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName == name) {
            return name;
        }
        if (sameLetters(entryName)) {
            byLetters.emplace_back(entryName);
        } else if (entry->d_ino == status.st_ino) {
            byInode.emplace_back(entryName);
        }
    }
    if (byLetters.size() == 1) {
        return byLetters.front();
    }
    return byLetters.empty() && byInode.size() == 1 ? byInode.front() : name;
}

TError NamesStartingWith(const TFolder& folder, const std::string& prefix, std::vector<std::string>& names) {
    const int listingFd = OpenListing(folder);
    if (listingFd < 0) {
        return LastError();
    }
    const std::unique_ptr<DIR, TListingCloser> listing(::fdopendir(listingFd));
    if (listing == nullptr) {
        const TError error = LastError();
        ::close(listingFd);
        return error;
    }
    for (;;) {
        // Only errno tells a failed read of the listing from its end.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            return errno == 0 ? kSuccess : LastError();
        }
        if (std::string_view(entry->d_name).starts_with(prefix)) {
            names.emplace_back(entry->d_name);
        }
    }
}

}  // namespace swfconv::file_system
