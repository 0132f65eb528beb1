// Fails system calls of a process on the files of one folder, for the tests that fail every call of
// a run in turn and the fuzzer that fails any of them. Loaded with LD_PRELOAD; the tests set it up
// through the environment:
//   SWFCONV_FAULT_FOLDER  absolute folder whose files (and itself) are watched; nothing else is
//   SWFCONV_FAULT_AT      the watched call that fails, counted from 1; 0 or unset: none
//   SWFCONV_FAULT_ERRNO   the error it fails with (a number)
//   SWFCONV_FAULT_PLAN    more faults, "<at>:<how>,...", at counted as above, how one of
//                           e<errno>  the call fails with that error
//                           s<count>  a read or write moves at most count bytes (a short count)
//                           z         a read meets the end of the file, a write moves nothing,
//                                     both without an error
//                           h         the call is held: it never returns, the process waits to be
//                                     killed (the log has its line first)
//                           a         an open is made, then held as h holds a call: the file it
//                                     created is there while the process waits
//                         (s and z leave every other call alone)
//   SWFCONV_FAULT_CALLS   only calls of these names count ("open,flock,..."); unset: every watched call
//   SWFCONV_FAULT_LOG     a file that gets one line per watched call: "<count> <name>", followed by
//                         " <how>" when a fault was applied to it
//   SWFCONV_FAULT_NO_TMPFILE  when set, an open with O_TMPFILE in the folder fails with EOPNOTSUPP
//                         (uncounted), as on a file system without unnamed files
// The watched calls and their names are those of watched_calls.h. A path relative to a folder
// descriptor is watched where that descriptor is, which is where the folder was opened by its
// absolute path in the folder.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "interposer.h"
#include "watched_calls.h"

enum { kMaxTracked = 4096, kMaxFaults = 64 };

// What a watched call meets.
enum FaultKind { kNoFault, kError, kShortCount, kEarlyEnd, kHold, kHoldAfter };

struct Fault {
    long at;
    enum FaultKind kind;
    long value;  // the errno of kError, the most bytes of kShortCount
};

static const char* watched;
static size_t watchedLength;
static struct Fault faults[kMaxFaults];
static int faultCount;
static const char* onlyCalls;
static int logFd = -1;
static int refuseTmpfile;
static long counted;
// Set when the open being made is to be held once it is done.
static int holdAfterOpen;
static unsigned char tracked[kMaxTracked];

static void Plan(long at, enum FaultKind kind, long value) {
    if (at > 0 && faultCount < kMaxFaults) {
        faults[faultCount++] = (struct Fault){at, kind, value};
    }
}

// Reads "<at>:<how>,..."; an entry it cannot read ends the process, so that no test runs on a plan
// it did not mean.
static void ReadPlan(const char* plan) {
    for (const char* at = plan; *at != '\0';) {
        char* end = NULL;
        const long number = strtol(at, &end, 10);
        if (end == at || *end != ':') {
            _exit(125);
        }
        const char how = end[1];
        at = end + 2;
        long value = 0;
        if (how == 'e' || how == 's') {
            value = strtol(at, &end, 10);
            if (end == at) {
                _exit(125);
            }
            at = end;
        } else if (how != 'z' && how != 'h' && how != 'a') {
            _exit(125);
        }
        Plan(number,
             how == 'e'   ? kError
             : how == 's' ? kShortCount
             : how == 'h' ? kHold
             : how == 'a' ? kHoldAfter
                          : kEarlyEnd,
             value);
        if (*at == ',') {
            ++at;
        } else if (*at != '\0') {
            _exit(125);
        }
    }
}

__attribute__((constructor)) static void ReadSettings(void) {
    watched = getenv("SWFCONV_FAULT_FOLDER");
    watchedLength = watched != NULL ? strlen(watched) : 0;
    const char* at = getenv("SWFCONV_FAULT_AT");
    const char* error = getenv("SWFCONV_FAULT_ERRNO");
    Plan(at != NULL ? atol(at) : 0, kError, error != NULL ? atoi(error) : EIO);
    const char* plan = getenv("SWFCONV_FAULT_PLAN");
    if (plan != NULL) {
        ReadPlan(plan);
    }
    onlyCalls = getenv("SWFCONV_FAULT_CALLS");
    refuseTmpfile = getenv("SWFCONV_FAULT_NO_TMPFILE") != NULL;
    const char* log = getenv("SWFCONV_FAULT_LOG");
    if (log != NULL) {
        logFd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

static int Watched(const char* path) {
    return watched != NULL && path != NULL && strncmp(path, watched, watchedLength) == 0 &&
           (path[watchedLength] == '/' || path[watchedLength] == '\0');
}

static int Tracked(int fd) {
    return fd >= 0 && fd < kMaxTracked && tracked[fd];
}

// A path taken relative to the folder descriptor folder: watched when absolute and in the folder,
// or relative to a watched folder (the core opens its folders by absolute path first).
static int WatchedAt(int folder, const char* path) {
    if (path != NULL && path[0] == '/') {
        return Watched(path);
    }
    return Tracked(folder);
}

static void Track(int fd, int on) {
    if (fd >= 0 && fd < kMaxTracked) {
        tracked[fd] = (unsigned char)on;
    }
}

static int Listed(const char* name) {
    if (onlyCalls == NULL) {
        return 1;
    }
    const size_t length = strlen(name);
    for (const char* at = onlyCalls; (at = strstr(at, name)) != NULL; at += length) {
        if ((at == onlyCalls || at[-1] == ',') && (at[length] == ',' || at[length] == '\0')) {
            return 1;
        }
    }
    return 0;
}

// Counts a watched call and gives the fault it meets; transfers tells whether it moves bytes, which
// alone can be cut short or ended early. Sets errno for an error.
static struct Fault Meets(const char* name, int transfers) {
    struct Fault met = {0, kNoFault, 0};
    if (!Listed(name)) {
        return met;
    }
    ++counted;
    for (int i = 0; i < faultCount; ++i) {
        if (faults[i].at == counted &&
            (faults[i].kind == kError || faults[i].kind == kHold || faults[i].kind == kHoldAfter || transfers)) {
            met = faults[i];
            break;
        }
    }
    if (logFd >= 0) {
        char line[96];
        int length = snprintf(line, sizeof line, "%ld %s", counted, name);
        if (met.kind == kError || met.kind == kShortCount) {
            length += snprintf(line + length, sizeof line - (size_t)length, " %c%ld", met.kind == kError ? 'e' : 's',
                               met.value);
        } else if (met.kind == kEarlyEnd || met.kind == kHold || met.kind == kHoldAfter) {
            length += snprintf(line + length, sizeof line - (size_t)length,
                               met.kind == kHold        ? " h"
                               : met.kind == kHoldAfter ? " a"
                                                        : " z");
        }
        line[length++] = '\n';
        // The raw call: the log is no business of the interposed write.
        syscall(SYS_write, logFd, line, (size_t)length);
    }
    if (met.kind == kError) {
        errno = (int)met.value;
    }
    // Held: a kill is what ends the process, in the middle of whatever the call was part of.
    while (met.kind == kHold) {
        pause();
    }
    holdAfterOpen = met.kind == kHoldAfter;
    return met;
}

// Counts a watched call that moves no bytes; true when it is to fail, with errno set.
static int Fails(const char* name) {
    return Meets(name, 0).kind == kError;
}

// Every open of a path in the folder (or relative to a folder opened there) counts, and its
// descriptor is watched from then on.
static int AnswersOpen(const struct OpenCall* call, int* fd) {
    if (!WatchedAt(call->folder, call->path)) {
        return 0;
    }
    *fd = -1;
    if (refuseTmpfile && (call->flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return Fails(call->name);
}

// An open to be held once it is made ('a') waits here, with its file there.
static int Opened(const struct OpenCall* call, int fd) {
    if (WatchedAt(call->folder, call->path)) {
        Track(fd, 1);
    }
    while (holdAfterOpen) {
        pause();
    }
    return fd;
}

// The close of a descriptor: fails when it is watched and its turn has come, and closes it all the
// same, as Linux frees the descriptor even when close reports an error.
#define CLOSE_FUNCTION(function, name, parameters, arguments) \
    int function parameters {                                 \
        if (!Tracked(fd)) {                                   \
            return NEXT(function) arguments;                  \
        }                                                     \
        Track(fd, 0);                                         \
        const int fails = Fails(name);                        \
        const int error = errno;                              \
        const int result = NEXT(function) arguments;          \
        if (fails) {                                          \
            errno = error;                                    \
            return -1;                                        \
        }                                                     \
        return result;                                        \
    }

// A read or write on a descriptor: fails, moves fewer bytes or none when it is watched and its turn
// has come.
#define TRANSFER_FUNCTION(function, name, parameters, arguments)                                \
    ssize_t function parameters {                                                               \
        const struct Fault met = Tracked(fd) ? Meets(name, 1) : (struct Fault){0, kNoFault, 0}; \
        if (met.kind == kError) {                                                               \
            return -1;                                                                          \
        }                                                                                       \
        if (met.kind == kEarlyEnd && count > 0) {                                               \
            return 0;                                                                           \
        }                                                                                       \
        if (met.kind == kShortCount && count > (size_t)met.value) {                             \
            count = (size_t)met.value;                                                          \
        }                                                                                       \
        return NEXT(function) arguments;                                                        \
    }

// A call on a descriptor: fails when it is watched and its turn has come.
#define FD_FUNCTION(function, name, type, parameters, arguments) \
    type function parameters {                                   \
        if (Tracked(fd) && Fails(name)) {                        \
            return -1;                                           \
        }                                                        \
        return NEXT(function) arguments;                         \
    }

// The same for a call that takes one argument after its request, of whichever type.
#define REQUEST_FUNCTION(function, name, type, parameters, arguments) \
    type function parameters {                                        \
        va_list rest;                                                 \
        va_start(rest, request);                                      \
        void* argument = va_arg(rest, void*);                         \
        va_end(rest);                                                 \
        if (Tracked(fd) && Fails(name)) {                             \
            return -1;                                                \
        }                                                             \
        return NEXT(function) arguments;                              \
    }

// A call on a path: fails when the path lies in the folder and its turn has come.
#define PATH_FUNCTION(function, name, type, parameters, watchedPath, arguments) \
    type function parameters {                                                  \
        if (Watched(watchedPath) && Fails(name)) {                              \
            return -1;                                                          \
        }                                                                       \
        return NEXT(function) arguments;                                        \
    }

// A call on a path relative to a folder descriptor: fails when the path lies in the folder and its
// turn has come.
#define PATH_AT_FUNCTION(function, name, type, parameters, folder, watchedPath, arguments) \
    type function parameters {                                                             \
        if (WatchedAt(folder, watchedPath) && Fails(name)) {                               \
            return -1;                                                                     \
        }                                                                                  \
        return NEXT(function) arguments;                                                   \
    }

SWFCONV_WATCHED_CALLS(INTERPOSED_OPEN, CLOSE_FUNCTION, TRANSFER_FUNCTION, FD_FUNCTION, REQUEST_FUNCTION, PATH_FUNCTION,
                      PATH_AT_FUNCTION, SWFCONV_UNINTERPOSED)
