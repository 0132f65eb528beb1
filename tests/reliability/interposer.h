#pragma once

// What the reliability shims share to stand in front of the C library: its own function behind an
// interposed one, and the opens of the watched calls (watched_calls.h) built once for both. A shim
// that expands SWFCONV_WATCHED_CALLS with INTERPOSED_OPEN defines the two hooks below. Needs
// _GNU_SOURCE before the first system header.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

#include "watched_calls.h"

// The library's own function behind this one. POSIX guarantees that dlsym's object pointer converts
// to the function's pointer; __extension__ says so to a pedantic compiler.
#define NEXT(name) (__extension__(__typeof__(&name)) dlsym(RTLD_NEXT, #name))

// An open as the program asked for it, by whichever of the open functions.
struct OpenCall {
    const char* name;  // its name in the list
    int folder;        // the folder descriptor a relative path is taken in; AT_FDCWD for open and open64
    const char* path;
    int flags;
    mode_t mode;  // where flags ask for one; else 0
};

// Before the library opens: true where the shim answers the open itself, with *fd (-1 with errno
// set: refused).
static int AnswersOpen(const struct OpenCall* call, int* fd);
// After the library opened: what the program gets for the library's fd (-1 with errno set).
static int Opened(const struct OpenCall* call, int fd);

// The mode, which an open passes only where it may create a file.
static inline mode_t ModeArgument(int flags, va_list rest) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(rest, int) : 0;
}

// The OPEN entries of the list: each open gathers its arguments and goes through the two hooks.
#define INTERPOSED_OPEN(function, callName, callFolder, parameters, arguments)  \
    int function parameters {                                                   \
        va_list rest;                                                           \
        va_start(rest, flags);                                                  \
        const mode_t mode = ModeArgument(flags, rest);                          \
        va_end(rest);                                                           \
        const struct OpenCall call = {callName, callFolder, path, flags, mode}; \
        int answer = -1;                                                        \
        if (AnswersOpen(&call, &answer)) {                                      \
            return answer;                                                      \
        }                                                                       \
        return Opened(&call, NEXT(function) arguments);                         \
    }
