// Stands in for /proc/meminfo, so that a test can say how much memory the system has left for one
// process. Loaded with LD_PRELOAD; the tests set it up through the environment:
//   SWFCONV_MEMINFO_BUDGET_KIB  the memory available when the process starts, in KiB; MemAvailable
//                               falls by as much as the process's resident set grows, as the
//                               kernel's does when the process is all that uses memory
//   SWFCONV_MEMINFO_SWAP_KIB    free swap in KiB (0 when unset), which the process does not use
//   SWFCONV_MEMINFO_FORM        "without-available": no MemAvailable line, as before Linux 3.14;
//                               "unreadable": opening the file fails with EACCES; unset: whole
// Every other file opens as it would.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "interposer.h"
#include "watched_calls.h"

static const char kMeminfo[] = "/proc/meminfo";

static long long budgetKiB = -1;
static long long swapKiB;
static const char* form;
static long long residentAtStartKiB;

// The process's resident set from /proc/self/statm, through the raw calls: none of this is the
// program's own business, and the interposed open must not see it.
static long long ResidentKiB(void) {
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[128];
    const long got = syscall(SYS_read, fd, text, sizeof text - 1);
    syscall(SYS_close, fd);
    if (got <= 0) {
        return 0;
    }
    text[got] = '\0';
    long long size = 0;
    long long resident = 0;
    if (sscanf(text, "%lld %lld", &size, &resident) != 2) {
        return 0;
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

__attribute__((constructor)) static void ReadSettings(void) {
    const char* budget = getenv("SWFCONV_MEMINFO_BUDGET_KIB");
    budgetKiB = budget != NULL ? atoll(budget) : -1;
    const char* swap = getenv("SWFCONV_MEMINFO_SWAP_KIB");
    swapKiB = swap != NULL ? atoll(swap) : 0;
    form = getenv("SWFCONV_MEMINFO_FORM");
    residentAtStartKiB = ResidentKiB();
}

static int IsMeminfo(const char* path) {
    return budgetKiB >= 0 && path != NULL && strcmp(path, kMeminfo) == 0;
}

// A file in memory holding the made-up text, positioned at its start; -1 with errno set on refusal.
static int OpenMadeUpMeminfo(void) {
    if (form != NULL && strcmp(form, "unreadable") == 0) {
        errno = EACCES;
        return -1;
    }
    long long available = budgetKiB - (ResidentKiB() - residentAtStartKiB);
    if (available < 0) {
        available = 0;
    }
    const long long total = budgetKiB + residentAtStartKiB;
    char text[1024];
    int length = snprintf(text, sizeof text, "MemTotal:       %lld kB\nMemFree:        %lld kB\n", total, available);
    if (form == NULL || strcmp(form, "without-available") != 0) {
        length += snprintf(text + length, sizeof text - (size_t)length, "MemAvailable:   %lld kB\n", available);
    }
    length += snprintf(text + length, sizeof text - (size_t)length,
                       "Buffers:               0 kB\nCached:                0 kB\nSwapCached:            0 kB\n"
                       "SwapTotal:      %lld kB\nSwapFree:       %lld kB\n",
                       swapKiB, swapKiB);
    const int fd = (int)syscall(SYS_memfd_create, "meminfo", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (syscall(SYS_write, fd, text, (size_t)length) != length || lseek(fd, 0, SEEK_SET) != 0) {
        syscall(SYS_close, fd);
        errno = EIO;
        return -1;
    }
    return fd;
}

static int AnswersOpen(const struct OpenCall* call, int* fd) {
    if (!IsMeminfo(call->path)) {
        return 0;
    }
    *fd = OpenMadeUpMeminfo();
    return 1;
}

static int Opened(const struct OpenCall* call, int fd) {
    (void)call;
    return fd;
}

// The opens of the watched calls; every other call goes straight to the library.
SWFCONV_WATCHED_CALLS(INTERPOSED_OPEN, SWFCONV_UNINTERPOSED, SWFCONV_UNINTERPOSED, SWFCONV_UNINTERPOSED,
                      SWFCONV_UNINTERPOSED, SWFCONV_UNINTERPOSED, SWFCONV_UNINTERPOSED, SWFCONV_UNINTERPOSED)
