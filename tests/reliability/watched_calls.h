#pragma once

// The C library's calls on files that the reliability shims stand in front of, in one list, as
// SQLite keeps one table of its overridable system calls: fault_shim.c builds its interposers from
// it, available_memory_shim.c its opens, and watched_calls_test.cpp holds the program's libraries
// to it (every call on a file they make is here, watched or left alone with the reason).
//
// A user expands SWFCONV_WATCHED_CALLS with one macro for each kind of call (SWFCONV_UNINTERPOSED
// for a kind it leaves alone). Every watched entry begins with the function and its name in the
// fault shim's log and in SWFCONV_FAULT_CALLS, which the variants of one call share; parameters
// and arguments are the function's, in parentheses.
//   OPEN(function, name, folder, parameters, arguments)
//       an open of path relative to the folder descriptor folder (AT_FDCWD: none); mode is read
//       from the variable arguments where flags ask for one
//   CLOSE(function, name, parameters, arguments)                the close of fd
//   TRANSFER(function, name, parameters, arguments)             a read or write of count bytes on fd
//   DESCRIPTOR(function, name, type, parameters, arguments)     any other call on fd
//   REQUEST(function, name, type, parameters, arguments)        a call on fd with one argument after
//                                                               request, read into argument
//   PATH(function, name, type, parameters, path, arguments)     a call on the path path
//   PATH_AT(function, name, type, parameters, folder, path, arguments)
//       a call on path relative to the folder descriptor folder
//   UNWATCHED(function, reason)                                 made by the core, left alone on purpose
// A call that takes two paths is watched by its target's.
#define SWFCONV_WATCHED_CALLS(OPEN, CLOSE, TRANSFER, DESCRIPTOR, REQUEST, PATH, PATH_AT, UNWATCHED)                    \
    OPEN(open, "open", AT_FDCWD, (const char* path, int flags, ...), (path, flags, mode))                              \
    OPEN(open64, "open", AT_FDCWD, (const char* path, int flags, ...), (path, flags, mode))                            \
    OPEN(openat, "open", folder, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))          \
    OPEN(openat64, "open", folder, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))        \
    CLOSE(close, "close", (int fd), (fd))                                                                              \
    TRANSFER(read, "read", (int fd, void* buffer, size_t count), (fd, buffer, count))                                  \
    TRANSFER(pread, "pread", (int fd, void* buffer, size_t count, off_t at), (fd, buffer, count, at))                  \
    TRANSFER(pread64, "pread", (int fd, void* buffer, size_t count, off64_t at), (fd, buffer, count, at))              \
    TRANSFER(write, "write", (int fd, const void* buffer, size_t count), (fd, buffer, count))                          \
    TRANSFER(pwrite, "pwrite", (int fd, const void* buffer, size_t count, off_t at), (fd, buffer, count, at))          \
    TRANSFER(pwrite64, "pwrite", (int fd, const void* buffer, size_t count, off64_t at), (fd, buffer, count, at))      \
    DESCRIPTOR(fsync, "fsync", int, (int fd), (fd))                                                                    \
    DESCRIPTOR(fdatasync, "fdatasync", int, (int fd), (fd))                                                            \
    DESCRIPTOR(flock, "flock", int, (int fd, int operation), (fd, operation))                                          \
    DESCRIPTOR(fstat, "fstat", int, (int fd, struct stat* status), (fd, status))                                       \
    DESCRIPTOR(fstat64, "fstat", int, (int fd, struct stat64* status), (fd, status))                                   \
    DESCRIPTOR(fchmod, "fchmod", int, (int fd, mode_t mode), (fd, mode))                                               \
    DESCRIPTOR(fchown, "fchown", int, (int fd, uid_t owner, gid_t group), (fd, owner, group))                          \
    DESCRIPTOR(ftruncate, "ftruncate", int, (int fd, off_t size), (fd, size))                                          \
    DESCRIPTOR(ftruncate64, "ftruncate", int, (int fd, off64_t size), (fd, size))                                      \
    /* The inode flags' calls (FS_IOC_GETFLAGS, FS_IOC_SETFLAGS), the only ioctls the core makes. */                   \
    REQUEST(ioctl, "ioctl", int, (int fd, unsigned long request, ...), (fd, request, argument))                        \
    PATH(stat, "stat", int, (const char* path, struct stat* status), path, (path, status))                             \
    PATH(stat64, "stat", int, (const char* path, struct stat64* status), path, (path, status))                         \
    PATH(lstat, "lstat", int, (const char* path, struct stat* status), path, (path, status))                           \
    PATH(lstat64, "lstat", int, (const char* path, struct stat64* status), path, (path, status))                       \
    /* Watched by its path alone, whatever the folder. */                                                              \
    PATH(faccessat, "faccessat", int, (int folder, const char* path, int mode, int flags), path,                       \
         (folder, path, mode, flags))                                                                                  \
    PATH(readlink, "readlink", ssize_t, (const char* path, char* buffer, size_t size), path, (path, buffer, size))     \
    PATH(rename, "rename", int, (const char* from, const char* to), to, (from, to))                                    \
    PATH_AT(renameat, "rename", int, (int fromFolder, const char* from, int toFolder, const char* to), toFolder, to,   \
            (fromFolder, from, toFolder, to))                                                                          \
    PATH_AT(renameat2, "rename", int,                                                                                  \
            (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags), toFolder, to,        \
            (fromFolder, from, toFolder, to, flags))                                                                   \
    PATH_AT(linkat, "linkat", int, (int fromFolder, const char* from, int toFolder, const char* to, int flags),        \
            toFolder, to, (fromFolder, from, toFolder, to, flags))                                                     \
    PATH_AT(unlinkat, "unlink", int, (int folder, const char* path, int flags), folder, path, (folder, path, flags))   \
    PATH_AT(fstatat, "fstatat", int, (int folder, const char* path, struct stat* status, int flags), folder, path,     \
            (folder, path, status, flags))                                                                             \
    PATH_AT(fstatat64, "fstatat", int, (int folder, const char* path, struct stat64* status, int flags), folder, path, \
            (folder, path, status, flags))                                                                             \
    PATH_AT(readlinkat, "readlink", ssize_t, (int folder, const char* path, char* buffer, size_t size), folder, path,  \
            (folder, path, buffer, size))                                                                              \
    /* The calls that carry an older output's ACL and extended attributes over: getxattr and         */                \
    /* listxattr on its path, fgetxattr and flistxattr on it, fsetxattr and fremovexattr on the new file. */           \
    PATH(getxattr, "getxattr", ssize_t, (const char* path, const char* name, void* value, size_t size), path,          \
         (path, name, value, size))                                                                                    \
    PATH(listxattr, "listxattr", ssize_t, (const char* path, char* list, size_t size), path, (path, list, size))       \
    DESCRIPTOR(fgetxattr, "fgetxattr", ssize_t, (int fd, const char* name, void* value, size_t size),                  \
               (fd, name, value, size))                                                                                \
    DESCRIPTOR(flistxattr, "flistxattr", ssize_t, (int fd, char* list, size_t size), (fd, list, size))                 \
    DESCRIPTOR(fsetxattr, "fsetxattr", int, (int fd, const char* name, const void* value, size_t size, int flags),     \
               (fd, name, value, size, flags))                                                                         \
    DESCRIPTOR(fremovexattr, "fremovexattr", int, (int fd, const char* name), (fd, name))                              \
    /* The listing of the output's folder, for the spelling it keeps of an older output's name. */                     \
    UNWATCHED(fdopendir, "makes a listing of a descriptor whose open is watched; its checks run inside the C library") \
    UNWATCHED(readdir, "reads through getdents64 inside the C library, past any interposer")                           \
    UNWATCHED(closedir, "closes the listing's descriptor inside the C library, past the interposed close")             \
    UNWATCHED(sync_file_range, "only a hint to start writing back; a failing device write surfaces in the fsync")

// For a kind of call that a user of the list leaves alone.
#define SWFCONV_UNINTERPOSED(...)
