#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

#include "failures.h"
#include "file_stream.h"
#include "file_stream_system.h"

namespace swfconv {

namespace {

// Large transfers go in pieces a single ReadFile or WriteFile accepts.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

// Owns one HANDLE from CreateFileW until it is closed or released.
class TFileHandle {
public:
    explicit TFileHandle(HANDLE handle) noexcept : handle_(handle) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() {
        if (IsValid()) {
            ::CloseHandle(handle_);
        }
    }

    bool IsValid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

// Owns a buffer that FormatMessageW allocated.
class TLocalMemory {
public:
    TLocalMemory() = default;
    TLocalMemory(const TLocalMemory&) = delete;
    TLocalMemory& operator=(const TLocalMemory&) = delete;
    ~TLocalMemory() {
        if (memory_ != nullptr) {
            ::LocalFree(memory_);
        }
    }

    wchar_t** Receiver() noexcept { return &memory_; }
    const wchar_t* Get() const noexcept { return memory_; }

private:
    wchar_t* memory_ = nullptr;
};

std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const wchar_t* text, std::size_t size) {
    if (size == 0) {
        return {};
    }
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// The system's own text for an error code, without the line break and full stop it ends with:
// the messages that quote it put their own punctuation.
std::string SystemErrorText(DWORD error) {
    TLocalMemory buffer;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(buffer.Receiver()), 0, nullptr);
    if (length == 0 || buffer.Get() == nullptr) {
        return "Code " + std::to_string(error);
    }
    std::size_t size = length;
    while (size > 0 && (buffer.Get()[size - 1] <= L' ' || buffer.Get()[size - 1] == L'.')) {
        --size;
    }
    return Narrow(buffer.Get(), size);
}

HANDLE Native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t Stored(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// The explicit offset of a read or write at position; the file pointer it also moves is unused.
OVERLAPPED AtPosition(std::int64_t position) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    return where;
}

std::string UniqueTemporaryPath(const std::string& targetPath) {
    static std::mt19937 generator{std::random_device{}() ^ static_cast<unsigned>(::GetCurrentProcessId()) ^
                                  static_cast<unsigned>(::GetTickCount())};
    const auto cut = targetPath.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string() : targetPath.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? targetPath : targetPath.substr(cut + 1);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(8, '0');
    for (char& c : tag) {
        c = kDigits[generator() % (sizeof kDigits - 1)];
    }
    // Not marked hidden: the attribute would move onto the output with the rename. The name tells
    // it apart as ours if a power cut ever strands one.
    return folder + "~" + name + "." + tag + ".swfconv-tmp";
}

}  // namespace

namespace file_system {

std::int64_t ReadPiece(std::intptr_t handle, void* buffer, std::int64_t count, std::int64_t position) noexcept {
    OVERLAPPED where = AtPosition(position);
    DWORD got = 0;
    // Reading at or past the end fails with ERROR_HANDLE_EOF on an explicit offset: an end too.
    if (!::ReadFile(Native(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &where)) {
        return 0;
    }
    return got;
}

std::int64_t WritePiece(std::intptr_t handle, const void* buffer, std::int64_t count,
                        std::int64_t position) noexcept {
    OVERLAPPED where = AtPosition(position);
    DWORD put = 0;
    if (!::WriteFile(Native(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &put, &where)) {
        return 0;
    }
    return put;
}

}  // namespace file_system

TFileStream TFileStream::OpenForReading(const std::string& path) {
    // Read access only: the input is never written, so a write-protected file must still convert.
    // Share mode 0 keeps every other opener out while the run holds the file.
    TFileHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        throw EFOpenError(OpenErrorMessage(path, SystemErrorText(::GetLastError())));
    }
    return TFileStream(Stored(file.Release()), path);
}

TFileStream TFileStream::CreateTemporaryBeside(const std::string& targetPath) {
    for (int attempt = 0;; ++attempt) {
        std::string temporaryPath = UniqueTemporaryPath(targetPath);
        // No security attributes: the new file inherits the folder's, as a plain create would.
        TFileHandle file(::CreateFileW(Widen(temporaryPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.IsValid()) {
            return TFileStream(Stored(file.Release()), std::move(temporaryPath));
        }
        const DWORD error = ::GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
            throw EFCreateError(CreateErrorMessage(targetPath, SystemErrorText(error)));
        }
    }
}

std::int64_t TFileStream::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(handle_), &size)) {
        return 0;
    }
    return size.QuadPart;
}

void TFileStream::Flush() {
    if (!::FlushFileBuffers(Native(handle_))) {
        throw EWriteError(kWriteErrorMessage);
    }
}

void TFileStream::Close() {
    if (handle_ == kNoHandle) {
        return;
    }
    if (!::CloseHandle(Native(std::exchange(handle_, kNoHandle)))) {
        throw EWriteError(kWriteErrorMessage);
    }
}

void TFileStream::CloseQuietly() noexcept {
    if (handle_ != kNoHandle) {
        ::CloseHandle(Native(std::exchange(handle_, kNoHandle)));
    }
}

void ReplaceFileWith(const std::string& temporaryPath, const std::string& targetPath) {
    // Write-through: the call returns only once the new name is on disk.
    if (!::MoveFileExW(Widen(temporaryPath).c_str(), Widen(targetPath).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw EFCreateError(CreateErrorMessage(targetPath, SystemErrorText(::GetLastError())));
    }
}

void RemoveFileQuietly(const std::string& path) noexcept {
    try {
        ::DeleteFileW(Widen(path).c_str());
    } catch (...) {
        // Out of memory for the wide path: the file stays, as the contract allows.
    }
}

}  // namespace swfconv
