#include "file_layer_win32.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "open_file.h"
#include "scoped_handles.h"

namespace swfconv::file_system {

namespace {

// Large transfers go in pieces a single ReadFile or WriteFile accepts.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

// The explicit offset of a read or write at position; the file pointer it also moves is unused.
OVERLAPPED AtPosition(std::int64_t position) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    return where;
}

}  // namespace

bool IsHeldByAnotherProgram(TError) noexcept {
    // The system's own text for a sharing violation already says so, in the user's language.
    return false;
}

std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept {
    OVERLAPPED where = AtPosition(position);
    DWORD got = 0;
    if (!::ReadFile(Native(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &where)) {
        // Reading at or past the end fails with ERROR_HANDLE_EOF on an explicit offset: that one
        // is the end; every other failure is the device's.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept {
    OVERLAPPED where = AtPosition(position);
    DWORD put = 0;
    if (!::WriteFile(Native(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &put, &where)) {
        error = ::GetLastError();
        return -1;
    }
    return put;
}

TError SizeOf(THandle handle, std::int64_t& size) noexcept {
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(Native(handle), &length)) {
        return ::GetLastError();
    }
    size = length.QuadPart;
    return kSuccess;
}

TError Sync(THandle handle) noexcept {
    return ::FlushFileBuffers(Native(handle)) ? kSuccess : ::GetLastError();
}

TError Close(THandle handle) noexcept {
    return ::CloseHandle(Native(handle)) ? kSuccess : ::GetLastError();
}

TError OpenForReading(const std::string& path, THandle& handle) noexcept {
    return WithWidePaths([&]() -> TError {
        std::wstring name;
        if (const TError error = ToLongPath(path, name)) {
            return error;
        }
        // Read access only: the input is never written, so a write-protected file must still
        // convert. Share mode 0 keeps every other opener out while the run holds the file.
        TKernelHandle file(Retried([&] {
            return ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }));
        if (!file.IsValid()) {
            return ::GetLastError();
        }
        // A device or pipe named by a \\.\ path is not a file to convert. FILE_TYPE_UNKNOWN is also
        // what a failed call gives, told apart by its error.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD type = ::GetFileType(file.Get());
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) {
            return ::GetLastError();
        }
        if (type != FILE_TYPE_DISK) {
            return kNotARegularFile;
        }
        handle = Stored(file.Release());
        return kSuccess;
    });
}

TError Truncate(THandle handle, std::int64_t size) noexcept {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return ::SetFileInformationByHandle(Native(handle), FileEndOfFileInfo, &end, sizeof end) ? kSuccess
                                                                                             : ::GetLastError();
}

TError IsSameFile(THandle a, THandle b, bool& same) noexcept {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!::GetFileInformationByHandle(Native(a), &first) || !::GetFileInformationByHandle(Native(b), &second)) {
        return ::GetLastError();
    }
    same = first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
    return kSuccess;
}

TError LinkCountOf(THandle handle, std::uint64_t& links) noexcept {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(Native(handle), &information)) {
        return ::GetLastError();
    }
    links = information.nNumberOfLinks;
    return kSuccess;
}

}  // namespace swfconv::file_system
