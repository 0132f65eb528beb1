// Fails chosen file calls and allocations of SwfConv.exe, for the test that fails every call of a run
// in turn under Wine. The launcher (fault_launcher.cpp) loads this library into the program before
// the program runs; it then points the program's import table at the functions below, which count
// each call, log it and apply the plan, all read from the environment:
//   SWFCONV_FAULT_CHOOSE  the path the open dialog gives back, without being shown
//   SWFCONV_FAULT_CALLS   only calls of these names count ("CreateFileW,ReadFile"); unset: all below
//   SWFCONV_FAULT_PLAN    "<at>:<how>,...": the counted call number at (from 1, counted from the
//                         moment the open dialog returns) meets how, one of
//                           e<code>      it fails with that Win32 error, and so does every later call
//                                        of the same name on the same file or handle
//                           e<code>x<n>  the same for n tries in all: a refusal that passes
//                           s<count>     a ReadFile or WriteFile moves at most count bytes and
//                                        succeeds (s0: nothing at all)
//                           n            malloc, calloc or realloc gives NULL
//                           p1176, p1177 ReplaceFileW does the part of its work that the error leaves
//                                        done, then fails with it: 1176 deletes the replaced file;
//                                        1177 moves it to the backup name (to a name of its own where
//                                        none is given) and gives its attributes to the replacement
//                           h            held: the event SWFCONV_FAULT_HELD is set and the call never
//                                        returns, so that the process is killed in the middle of it
//                         (s, n and p leave calls they do not apply to alone)
//   SWFCONV_FAULT_AFTER   "<name>:e<code>,...": once a fault of the plan was met, every call of that
//                         name fails with code (a second fault, met in the clean-up after the first),
//                         and counts, listed or not; a GetFullPathNameW that only asks for the size
//                         is answered, so that it is the call filling in the path that fails
//   SWFCONV_FAULT_LOG     a file that gets one UTF-8 line per counted call, "<count> <name> <how> <what>":
//                         how is "-" or the fault applied, what the file, handle or size it concerns
//   SWFCONV_FAULT_ANSWERS a file that gets one UTF-8 line per window the program shows, which is then
//                         answered at once, OK pressed, without being shown: "message" (the program's
//                         own message window) or "report" (its MessageBoxW), a tab, the caption, a
//                         tab, the text (its line ends, tabs and backslashes written as \r, \n, \t, \\).
//                         The progress window is not made at all (the program works on without it),
//                         so that the calls of a run do not depend on how long it takes
// The names are CreateFileW, ReadFile, WriteFile, GetFileSizeEx, FlushFileBuffers, CloseHandle,
// GetFileType, GetFileAttributesW, GetFinalPathNameByHandleW, GetFullPathNameW, FindFirstFileW,
// FindClose, ReplaceFileW, MoveFileExW, DeleteFileW, SetFileInformationByHandle (kernel32),
// NtSetInformationFile (ntdll: an error there is the status the system maps back to it), malloc,
// calloc and realloc (msvcrt). A plan that cannot be read ends the process with status 125 when the
// open dialog is asked for.
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>

#include <commdlg.h>
#include <winternl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

enum Call {
    kCreateFileW,
    kReadFile,
    kWriteFile,
    kGetFileSizeEx,
    kFlushFileBuffers,
    kCloseHandle,
    kGetFileType,
    kGetFileAttributesW,
    kGetFinalPathNameByHandleW,
    kGetFullPathNameW,
    kFindFirstFileW,
    kFindClose,
    kReplaceFileW,
    kMoveFileExW,
    kDeleteFileW,
    kSetFileInformationByHandle,
    kNtSetInformationFile,
    kMalloc,
    kCalloc,
    kRealloc,
    kCallCount
};

static const char* const kCallNames[kCallCount] = {"CreateFileW",
                                                   "ReadFile",
                                                   "WriteFile",
                                                   "GetFileSizeEx",
                                                   "FlushFileBuffers",
                                                   "CloseHandle",
                                                   "GetFileType",
                                                   "GetFileAttributesW",
                                                   "GetFinalPathNameByHandleW",
                                                   "GetFullPathNameW",
                                                   "FindFirstFileW",
                                                   "FindClose",
                                                   "ReplaceFileW",
                                                   "MoveFileExW",
                                                   "DeleteFileW",
                                                   "SetFileInformationByHandle",
                                                   "NtSetInformationFile",
                                                   "malloc",
                                                   "calloc",
                                                   "realloc"};

enum Kind { kNoFault, kError, kShortCount, kNull, kPartial, kHold };

struct Fault {
    long at;
    enum Kind kind;
    DWORD value;  // the error of kError and kPartial, the most bytes of kShortCount
    long tries;   // kError: how many calls on the file fail in all; 0 for all of them
};

// A fault of the plan that goes on for later calls of the same name on the same file.
struct Lasting {
    enum Call call;
    wchar_t path[MAX_PATH * 2];
    HANDLE handle;
    DWORD error;
    long left;  // calls still to fail; negative: every one
};

enum { kMaxFaults = 64, kMaxLasting = 64, kMaxKnownHandles = 64, kObjectLength = MAX_PATH * 2 };

static struct Fault faults[kMaxFaults];
static int faultCount;
static struct Lasting lasting[kMaxLasting];
static int lastingCount;
static DWORD afterErrors[kCallCount];
static BOOL faultMet;
static BOOL counting;
static BOOL badPlan;
static BOOL onlySome;
static BOOL listed[kCallCount];
static long counted;
static HANDLE logFile = INVALID_HANDLE_VALUE;
static HANDLE answersFile = INVALID_HANDLE_VALUE;
static wchar_t chosenPath[32768];
static wchar_t heldEvent[256];
static CRITICAL_SECTION guard;

// The files behind the handles the program opened, for the log and for lasting faults.
static struct {
    HANDLE handle;
    wchar_t path[kObjectLength];
} known[kMaxKnownHandles];

// The functions the program's imports named before they were pointed here.
static HANDLE(WINAPI* realCreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
static BOOL(WINAPI* realReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
static BOOL(WINAPI* realWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
static BOOL(WINAPI* realGetFileSizeEx)(HANDLE, PLARGE_INTEGER);
static BOOL(WINAPI* realFlushFileBuffers)(HANDLE);
static BOOL(WINAPI* realCloseHandle)(HANDLE);
static DWORD(WINAPI* realGetFileType)(HANDLE);
static DWORD(WINAPI* realGetFileAttributesW)(LPCWSTR);
static DWORD(WINAPI* realGetFinalPathNameByHandleW)(HANDLE, LPWSTR, DWORD, DWORD);
static DWORD(WINAPI* realGetFullPathNameW)(LPCWSTR, DWORD, LPWSTR, LPWSTR*);
static HANDLE(WINAPI* realFindFirstFileW)(LPCWSTR, LPWIN32_FIND_DATAW);
static BOOL(WINAPI* realFindClose)(HANDLE);
static BOOL(WINAPI* realReplaceFileW)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);
static BOOL(WINAPI* realMoveFileExW)(LPCWSTR, LPCWSTR, DWORD);
static BOOL(WINAPI* realDeleteFileW)(LPCWSTR);
static BOOL(WINAPI* realSetFileInformationByHandle)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
static NTSTATUS(NTAPI* realNtSetInformationFile)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
static void* (*realmalloc)(size_t);
static void* (*realcalloc)(size_t, size_t);
static void* (*realrealloc)(void*, size_t);
static BOOL(WINAPI* realGetOpenFileNameW)(LPOPENFILENAMEW);
static int(WINAPI* realMessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);
static INT_PTR(WINAPI* realDialogBoxIndirectParamW)(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM);
static HWND(WINAPI* realCreateDialogIndirectParamW)(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM);

// ---- the plan

static BOOL ReadNumber(const char** at, long* number) {
    char* end = NULL;
    *number = strtol(*at, &end, 10);
    if (end == *at) {
        return FALSE;
    }
    *at = end;
    return TRUE;
}

static void ReadPlan(const char* plan) {
    for (const char* at = plan; *at != '\0';) {
        struct Fault fault = {0, kNoFault, 0, 0};
        long value = 0;
        if (!ReadNumber(&at, &fault.at) || fault.at <= 0 || *at++ != ':' || faultCount == kMaxFaults) {
            badPlan = TRUE;
            return;
        }
        const char how = *at++;
        if (how == 'e' || how == 's' || how == 'p') {
            if (!ReadNumber(&at, &value) || value < 0) {
                badPlan = TRUE;
                return;
            }
            fault.value = (DWORD)value;
            fault.kind = how == 'e' ? kError : how == 's' ? kShortCount : kPartial;
            if (how == 'e' && *at == 'x') {
                ++at;
                if (!ReadNumber(&at, &fault.tries) || fault.tries <= 0) {
                    badPlan = TRUE;
                    return;
                }
            }
        } else if (how == 'n' || how == 'h') {
            fault.kind = how == 'n' ? kNull : kHold;
        } else {
            badPlan = TRUE;
            return;
        }
        faults[faultCount++] = fault;
        if (*at == ',') {
            ++at;
        } else if (*at != '\0') {
            badPlan = TRUE;
            return;
        }
    }
}

static int CallNamed(const char* name, size_t length) {
    for (int call = 0; call < kCallCount; ++call) {
        if (strlen(kCallNames[call]) == length && strncmp(kCallNames[call], name, length) == 0) {
            return call;
        }
    }
    return -1;
}

static void ReadCalls(const char* names) {
    onlySome = TRUE;
    for (const char* at = names; *at != '\0';) {
        const char* end = strchr(at, ',');
        const size_t length = end != NULL ? (size_t)(end - at) : strlen(at);
        const int call = CallNamed(at, length);
        if (call < 0) {
            badPlan = TRUE;
            return;
        }
        listed[call] = TRUE;
        at += length + (end != NULL ? 1 : 0);
    }
}

static void ReadAfter(const char* after) {
    for (const char* at = after; *at != '\0';) {
        const char* colon = strchr(at, ':');
        long error = 0;
        const int call = colon != NULL ? CallNamed(at, (size_t)(colon - at)) : -1;
        at = colon != NULL ? colon + 1 : at;
        if (call < 0 || *at++ != 'e' || !ReadNumber(&at, &error) || error <= 0) {
            badPlan = TRUE;
            return;
        }
        afterErrors[call] = (DWORD)error;
        if (*at == ',') {
            ++at;
        } else if (*at != '\0') {
            badPlan = TRUE;
            return;
        }
    }
}

// The variable's value in ASCII, or NULL when it is not set.
static const char* Setting(const wchar_t* name, char* value, DWORD size) {
    wchar_t wide[4096];
    const DWORD length = GetEnvironmentVariableW(name, wide, 4096);
    if (length == 0 || length >= 4096 || WideCharToMultiByte(CP_UTF8, 0, wide, -1, value, (int)size, NULL, NULL) == 0) {
        return NULL;
    }
    return value;
}

// The file the variable names, opened for appending; INVALID_HANDLE_VALUE when it is not set.
static HANDLE AppendingTo(const wchar_t* variable) {
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

static void ReadSettings(void) {
    char value[4096];
    if (Setting(L"SWFCONV_FAULT_PLAN", value, sizeof value) != NULL) {
        ReadPlan(value);
    }
    if (Setting(L"SWFCONV_FAULT_CALLS", value, sizeof value) != NULL) {
        ReadCalls(value);
    }
    if (Setting(L"SWFCONV_FAULT_AFTER", value, sizeof value) != NULL) {
        ReadAfter(value);
    }
    if (GetEnvironmentVariableW(L"SWFCONV_FAULT_CHOOSE", chosenPath, 32768) >= 32768) {
        badPlan = TRUE;
    }
    if (GetEnvironmentVariableW(L"SWFCONV_FAULT_HELD", heldEvent, 256) >= 256) {
        badPlan = TRUE;
    }
    logFile = AppendingTo(L"SWFCONV_FAULT_LOG");
    answersFile = AppendingTo(L"SWFCONV_FAULT_ANSWERS");
}

// ---- what a call concerns

static const wchar_t* PathOf(HANDLE handle) {
    for (int i = 0; i < kMaxKnownHandles; ++i) {
        if (known[i].handle == handle && handle != NULL) {
            return known[i].path;
        }
    }
    return NULL;
}

static void Remember(HANDLE handle, const wchar_t* path) {
    for (int i = 0; i < kMaxKnownHandles; ++i) {
        if (known[i].handle == NULL) {
            known[i].handle = handle;
            lstrcpynW(known[i].path, path, kObjectLength);
            return;
        }
    }
}

// The handle is closed: its file, and the faults that lasted for it, are gone with it, so that a
// handle of the same value opened later is a file of its own.
static void Forget(HANDLE handle) {
    for (int i = 0; i < kMaxKnownHandles; ++i) {
        if (known[i].handle == handle) {
            known[i].handle = NULL;
        }
    }
    for (int i = 0; i < lastingCount; ++i) {
        if (lasting[i].handle == handle && lasting[i].path[0] == L'\0') {
            lasting[i].left = 0;
        }
    }
}

// What a call is about: a path, or a handle (named by its file where it is known), or a size.
struct Object {
    const wchar_t* path;
    HANDLE handle;
    size_t size;
};

static struct Object OnPath(const wchar_t* path) {
    struct Object object = {path != NULL ? path : L"", NULL, 0};
    return object;
}

static struct Object OnHandle(HANDLE handle) {
    struct Object object = {NULL, handle, 0};
    return object;
}

static struct Object OfSize(size_t size) {
    struct Object object = {NULL, NULL, size};
    return object;
}

static BOOL Same(const struct Lasting* fault, enum Call call, struct Object object) {
    if (fault->call != call) {
        return FALSE;
    }
    return object.path != NULL ? lstrcmpiW(fault->path, object.path) == 0 : fault->handle == object.handle;
}

// ---- counting, logging and the faults met

static void Log(long number, enum Call call, const char* how, struct Object object) {
    if (logFile == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[kObjectLength * 3 + 128];
    int length = snprintf(line, sizeof line, "%ld %s %s ", number, kCallNames[call], how);
    const wchar_t* path = object.path != NULL ? object.path : PathOf(object.handle);
    if (path != NULL) {
        const int converted =
            WideCharToMultiByte(CP_UTF8, 0, path, -1, line + length, (int)sizeof line - length - 2, NULL, NULL);
        length += converted > 0 ? converted - 1 : 0;
    } else if (object.handle != NULL) {
        length += snprintf(line + length, sizeof line - (size_t)length, "handle %p", object.handle);
    } else {
        length += snprintf(line + length, sizeof line - (size_t)length, "%lu bytes", (unsigned long)object.size);
    }
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(logFile, line, (DWORD)length, &written, NULL);
}

static void Hold(void) {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, heldEvent);
    if (event != NULL) {
        SetEvent(event);
    }
    for (;;) {
        Sleep(INFINITE);
    }
}

// Counts a call and gives the fault it meets. A lasting fault or a second one after the first comes
// back as kError.
static struct Fault Meets(enum Call call, struct Object object, BOOL fillsABuffer) {
    struct Fault met = {0, kNoFault, 0, 0};
    if (!counting) {
        return met;
    }
    EnterCriticalSection(&guard);
    // A second fault counts even where its call is not listed, so that the log shows it met.
    const BOOL counts = !onlySome || listed[call] || (faultMet && afterErrors[call] != 0);
    const long number = counts ? ++counted : 0;
    for (int i = 0; counts && i < faultCount; ++i) {
        if (faults[i].at == number) {
            met = faults[i];
        }
    }
    const BOOL applies = met.kind == kError || met.kind == kHold ||
                         (met.kind == kShortCount && (call == kReadFile || call == kWriteFile)) ||
                         (met.kind == kNull && (call == kMalloc || call == kCalloc || call == kRealloc)) ||
                         (met.kind == kPartial && call == kReplaceFileW);
    if (!applies) {
        met.kind = kNoFault;
    }
    if (met.kind == kError && lastingCount < kMaxLasting) {
        struct Lasting* fault = &lasting[lastingCount++];
        fault->call = call;
        lstrcpynW(fault->path, object.path != NULL ? object.path : L"", MAX_PATH * 2);
        fault->handle = object.handle;
        fault->error = met.value;
        fault->left = met.tries > 0 ? met.tries - 1 : -1;
    } else if (met.kind == kNoFault) {
        for (int i = 0; i < lastingCount; ++i) {
            if (lasting[i].left != 0 && Same(&lasting[i], call, object)) {
                met.kind = kError;
                met.value = lasting[i].error;
                if (lasting[i].left > 0) {
                    --lasting[i].left;
                }
                break;
            }
        }
    }
    if (met.kind == kNoFault && faultMet && afterErrors[call] != 0 && (call != kGetFullPathNameW || fillsABuffer)) {
        met.kind = kError;
        met.value = afterErrors[call];
    }
    if (met.kind != kNoFault) {
        faultMet = TRUE;
    }
    if (counts) {
        char how[32] = "-";
        if (met.kind == kError || met.kind == kShortCount || met.kind == kPartial) {
            snprintf(how, sizeof how, "%c%lu",
                     met.kind == kError        ? 'e'
                     : met.kind == kShortCount ? 's'
                                               : 'p',
                     (unsigned long)met.value);
        } else if (met.kind != kNoFault) {
            strcpy(how, met.kind == kNull ? "n" : "h");
        }
        Log(number, call, how, object);
    }
    LeaveCriticalSection(&guard);
    if (met.kind == kHold) {
        Hold();
    }
    if (met.kind == kError) {
        SetLastError(met.value);
    }
    return met;
}

// ---- the functions the program calls instead

static HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (Meets(kCreateFileW, OnPath(path), TRUE).kind == kError) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = realCreateFileW(path, access, share, security, disposition, flags, templateFile);
    if (file != INVALID_HANDLE_VALUE && counting) {
        const DWORD error = GetLastError();
        EnterCriticalSection(&guard);
        Remember(file, path);
        LeaveCriticalSection(&guard);
        SetLastError(error);
    }
    return file;
}

// What met leaves of a ReadFile or WriteFile of count bytes: FALSE where it fails or moves nothing
// (answered already, in *answer and *moved), else TRUE with the count to pass on.
static BOOL Transfers(struct Fault met, DWORD* count, LPDWORD moved, BOOL* answer) {
    if (met.kind == kError) {
        *answer = FALSE;
        return FALSE;
    }
    if (met.kind == kShortCount) {
        if (met.value == 0) {
            *moved = 0;
            *answer = TRUE;
            return FALSE;
        }
        *count = *count < met.value ? *count : met.value;
    }
    return TRUE;
}

static BOOL WINAPI HookReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED where) {
    BOOL answer = FALSE;
    return Transfers(Meets(kReadFile, OnHandle(file), TRUE), &count, got, &answer)
               ? realReadFile(file, buffer, count, got, where)
               : answer;
}

static BOOL WINAPI HookWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD put, LPOVERLAPPED where) {
    BOOL answer = FALSE;
    return Transfers(Meets(kWriteFile, OnHandle(file), TRUE), &count, put, &answer)
               ? realWriteFile(file, buffer, count, put, where)
               : answer;
}

static BOOL WINAPI HookGetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    return Meets(kGetFileSizeEx, OnHandle(file), TRUE).kind == kError ? FALSE : realGetFileSizeEx(file, size);
}

static BOOL WINAPI HookFlushFileBuffers(HANDLE file) {
    return Meets(kFlushFileBuffers, OnHandle(file), TRUE).kind == kError ? FALSE : realFlushFileBuffers(file);
}

// A close of handle by close, counted as call: a failing close still closes, the handle is gone
// whatever it reports.
static BOOL Closed(enum Call call, HANDLE handle, BOOL(WINAPI* close)(HANDLE)) {
    const struct Fault met = Meets(call, OnHandle(handle), TRUE);
    EnterCriticalSection(&guard);
    Forget(handle);
    LeaveCriticalSection(&guard);
    const BOOL closed = close(handle);
    if (met.kind == kError) {
        SetLastError(met.value);
        return FALSE;
    }
    return closed;
}

static BOOL WINAPI HookCloseHandle(HANDLE handle) {
    return Closed(kCloseHandle, handle, realCloseHandle);
}

static DWORD WINAPI HookGetFileType(HANDLE file) {
    return Meets(kGetFileType, OnHandle(file), TRUE).kind == kError ? FILE_TYPE_UNKNOWN : realGetFileType(file);
}

static DWORD WINAPI HookGetFileAttributesW(LPCWSTR path) {
    return Meets(kGetFileAttributesW, OnPath(path), TRUE).kind == kError ? INVALID_FILE_ATTRIBUTES
                                                                         : realGetFileAttributesW(path);
}

static DWORD WINAPI HookGetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD count, DWORD flags) {
    return Meets(kGetFinalPathNameByHandleW, OnHandle(file), count > 0).kind == kError
               ? 0
               : realGetFinalPathNameByHandleW(file, path, count, flags);
}

static DWORD WINAPI HookGetFullPathNameW(LPCWSTR name, DWORD count, LPWSTR buffer, LPWSTR* filePart) {
    return Meets(kGetFullPathNameW, OnPath(name), count > 0).kind == kError
               ? 0
               : realGetFullPathNameW(name, count, buffer, filePart);
}

static HANDLE WINAPI HookFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
    return Meets(kFindFirstFileW, OnPath(pattern), TRUE).kind == kError ? INVALID_HANDLE_VALUE
                                                                        : realFindFirstFileW(pattern, found);
}

static BOOL WINAPI HookFindClose(HANDLE search) {
    return Closed(kFindClose, search, realFindClose);
}

// A name beside path for the file ReplaceFileW moves away where it is given no backup name.
static void NameOfItsOwn(const wchar_t* path, wchar_t* name, size_t size) {
    _snwprintf(name, size, L"%ls.~replaced", path);
    name[size - 1] = L'\0';
}

static BOOL WINAPI HookReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                                    LPVOID reserved) {
    const struct Fault met = Meets(kReplaceFileW, OnPath(replaced), TRUE);
    if (met.kind == kError) {
        return FALSE;
    }
    if (met.kind == kPartial) {
        if (met.value == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            realDeleteFileW(replaced);
        } else {
            wchar_t moved[MAX_PATH * 2];
            if (backup == NULL) {
                NameOfItsOwn(replaced, moved, MAX_PATH * 2);
            }
            const DWORD attributes = realGetFileAttributesW(replaced);
            realMoveFileExW(replaced, backup != NULL ? backup : moved, MOVEFILE_REPLACE_EXISTING);
            if (attributes != INVALID_FILE_ATTRIBUTES) {
                SetFileAttributesW(replacement, attributes);
            }
        }
        SetLastError(met.value);
        return FALSE;
    }
    return realReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

static BOOL WINAPI HookMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return Meets(kMoveFileExW, OnPath(from), TRUE).kind == kError ? FALSE : realMoveFileExW(from, to, flags);
}

static BOOL WINAPI HookDeleteFileW(LPCWSTR path) {
    return Meets(kDeleteFileW, OnPath(path), TRUE).kind == kError ? FALSE : realDeleteFileW(path);
}

static BOOL WINAPI HookSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                                  DWORD size) {
    return Meets(kSetFileInformationByHandle, OnHandle(file), TRUE).kind == kError
               ? FALSE
               : realSetFileInformationByHandle(file, kind, information, size);
}

// The error as a status of the Win32 facility (0xC007xxxx), which RtlNtStatusToDosError gives back.
static NTSTATUS WINAPI HookNtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK status, PVOID information, ULONG size,
                                                FILE_INFORMATION_CLASS kind) {
    const struct Fault met = Meets(kNtSetInformationFile, OnHandle(file), TRUE);
    return met.kind == kError ? (NTSTATUS)(0xC0070000u | (met.value & 0xFFFFu))
                              : realNtSetInformationFile(file, status, information, size, kind);
}

static void* HookMalloc(size_t size) {
    return Meets(kMalloc, OfSize(size), TRUE).kind == kNull ? NULL : realmalloc(size);
}

static void* HookCalloc(size_t count, size_t size) {
    return Meets(kCalloc, OfSize(count * size), TRUE).kind == kNull ? NULL : realcalloc(count, size);
}

static void* HookRealloc(void* block, size_t size) {
    return Meets(kRealloc, OfSize(size), TRUE).kind == kNull ? NULL : realrealloc(block, size);
}

static BOOL WINAPI HookGetOpenFileNameW(LPOPENFILENAMEW dialog) {
    if (badPlan) {
        ExitProcess(125);
    }
    BOOL chosen = FALSE;
    const size_t length = wcslen(chosenPath);
    if (length == 0) {
        chosen = realGetOpenFileNameW(dialog);
    } else if (length < dialog->nMaxFile) {
        // As the dialog fills it in: the path, where its name and its extension start.
        wcscpy(dialog->lpstrFile, chosenPath);
        const wchar_t* name = wcsrchr(chosenPath, L'\\');
        const wchar_t* dot = wcsrchr(chosenPath, L'.');
        dialog->nFileOffset = (WORD)(name != NULL ? name + 1 - chosenPath : 0);
        dialog->nFileExtension = (WORD)(dot != NULL && dot > name ? (size_t)(dot + 1 - chosenPath) : length);
        chosen = TRUE;
    }
    counting = chosen;
    return chosen;
}

// ---- the windows that end a run, answered without being shown

static void Append(char* line, size_t size, size_t* length, const wchar_t* text) {
    for (const wchar_t* at = text; *at != L'\0' && *length + 8 < size; ++at) {
        if (*at == L'\r' || *at == L'\n' || *at == L'\\' || *at == L'\t') {
            line[(*length)++] = '\\';
            line[(*length)++] = *at == L'\r' ? 'r' : *at == L'\n' ? 'n' : *at == L'\t' ? 't' : '\\';
            continue;
        }
        const int converted = WideCharToMultiByte(CP_UTF8, 0, at, IS_HIGH_SURROGATE(*at) && at[1] != L'\0' ? 2 : 1,
                                                  line + *length, (int)(size - *length - 8), NULL, NULL);
        *length += converted > 0 ? (size_t)converted : 0;
        at += IS_HIGH_SURROGATE(*at) && at[1] != L'\0' ? 1 : 0;
    }
}

static void Answered(const char* kind, const wchar_t* caption, const wchar_t* text) {
    static char line[65536];
    size_t length = (size_t)snprintf(line, sizeof line, "%s\t", kind);
    Append(line, sizeof line, &length, caption != NULL ? caption : L"");
    line[length++] = '\t';
    Append(line, sizeof line, &length, text != NULL ? text : L"");
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(answersFile, line, (DWORD)length, &written, NULL);
}

static int WINAPI HookMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (answersFile == INVALID_HANDLE_VALUE) {
        return realMessageBoxW(owner, text, caption, type);
    }
    Answered("report", caption, text);
    return IDOK;
}

static DLGPROC programsProcedure;

static BOOL CALLBACK FindStaticText(HWND control, LPARAM found) {
    wchar_t name[16];
    if (GetClassNameW(control, name, 16) > 0 && lstrcmpiW(name, L"Static") == 0 && GetWindowTextLengthW(control) > 0) {
        *(HWND*)found = control;
        return FALSE;
    }
    return TRUE;
}

// The program's own procedure, after which the dialog ends before it is ever shown.
static INT_PTR CALLBACK AnsweringProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR result = programsProcedure(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        static wchar_t caption[1024];
        static wchar_t text[32768];
        HWND control = NULL;
        EnumChildWindows(dialog, FindStaticText, (LPARAM)&control);
        GetWindowTextW(dialog, caption, 1024);
        text[0] = L'\0';
        if (control != NULL) {
            GetWindowTextW(control, text, 32768);
        }
        Answered("message", caption, text);
        EndDialog(dialog, IDOK);
    }
    return result;
}

static INT_PTR WINAPI HookDialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW layout, HWND owner,
                                                  DLGPROC procedure, LPARAM parameter) {
    if (answersFile == INVALID_HANDLE_VALUE) {
        return realDialogBoxIndirectParamW(instance, layout, owner, procedure, parameter);
    }
    programsProcedure = procedure;
    return realDialogBoxIndirectParamW(instance, layout, owner, AnsweringProcedure, parameter);
}

// The program's only modeless dialog is its progress window, which shows once the work takes a
// second: refused, as the system may refuse any window.
static HWND WINAPI HookCreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW layout, HWND owner,
                                                  DLGPROC procedure, LPARAM parameter) {
    if (answersFile == INVALID_HANDLE_VALUE) {
        return realCreateDialogIndirectParamW(instance, layout, owner, procedure, parameter);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// ---- the program's import table

typedef void (*Function)(void);

// Points the import of function from library in module to hook; gives what it pointed to, or NULL
// where module does not import it.
static Function Redirect(HMODULE module, const char* library, const char* function, Function hook) {
    BYTE* base = (BYTE*)module;
    const IMAGE_NT_HEADERS* headers = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const IMAGE_IMPORT_DESCRIPTOR* entry = (const IMAGE_IMPORT_DESCRIPTOR*)(base + imports.VirtualAddress);
         imports.VirtualAddress != 0 && entry->Name != 0; ++entry) {
        if (lstrcmpiA((const char*)(base + entry->Name), library) != 0 || entry->OriginalFirstThunk == 0) {
            continue;
        }
        const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(base + entry->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
                strcmp((const char*)((const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name, function) !=
                    0) {
                continue;
            }
            const Function original = (Function)slots->u1.Function;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = (ULONG_PTR)hook;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return original;
        }
    }
    return NULL;
}

#define REDIRECT(library, function, hook) \
    (real##function = (__typeof__(real##function))Redirect(program, library, #function, (Function)(hook)))

static void RedirectImports(void) {
    const HMODULE program = GetModuleHandleW(NULL);
    REDIRECT("kernel32.dll", CreateFileW, HookCreateFileW);
    REDIRECT("kernel32.dll", ReadFile, HookReadFile);
    REDIRECT("kernel32.dll", WriteFile, HookWriteFile);
    REDIRECT("kernel32.dll", GetFileSizeEx, HookGetFileSizeEx);
    REDIRECT("kernel32.dll", FlushFileBuffers, HookFlushFileBuffers);
    REDIRECT("kernel32.dll", CloseHandle, HookCloseHandle);
    REDIRECT("kernel32.dll", GetFileType, HookGetFileType);
    REDIRECT("kernel32.dll", GetFileAttributesW, HookGetFileAttributesW);
    REDIRECT("kernel32.dll", GetFinalPathNameByHandleW, HookGetFinalPathNameByHandleW);
    REDIRECT("kernel32.dll", GetFullPathNameW, HookGetFullPathNameW);
    REDIRECT("kernel32.dll", FindFirstFileW, HookFindFirstFileW);
    REDIRECT("kernel32.dll", FindClose, HookFindClose);
    REDIRECT("kernel32.dll", ReplaceFileW, HookReplaceFileW);
    REDIRECT("kernel32.dll", MoveFileExW, HookMoveFileExW);
    REDIRECT("kernel32.dll", DeleteFileW, HookDeleteFileW);
    REDIRECT("kernel32.dll", SetFileInformationByHandle, HookSetFileInformationByHandle);
    REDIRECT("ntdll.dll", NtSetInformationFile, HookNtSetInformationFile);
    REDIRECT("msvcrt.dll", malloc, HookMalloc);
    REDIRECT("msvcrt.dll", calloc, HookCalloc);
    REDIRECT("msvcrt.dll", realloc, HookRealloc);
    REDIRECT("comdlg32.dll", GetOpenFileNameW, HookGetOpenFileNameW);
    REDIRECT("user32.dll", MessageBoxW, HookMessageBoxW);
    REDIRECT("user32.dll", DialogBoxIndirectParamW, HookDialogBoxIndirectParamW);
    REDIRECT("user32.dll", CreateDialogIndirectParamW, HookCreateDialogIndirectParamW);
}

BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(library);
        InitializeCriticalSection(&guard);
        ReadSettings();
        RedirectImports();
    }
    return TRUE;
}
