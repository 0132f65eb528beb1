/*
 * Opens a file with CREATE_ALWAYS in the constructor and fills it in Write. A failed open is not
 * raised: its error code waits in file_ until Write turns it into text. Write gives up the handle,
 * so an object serves one call.
 */
#include "plain_create.h"

#include "scoped_handles.h"
#include "scripted_desktop.h"

namespace swfconv::test {

struct TPlainCreate::TOpenFile {
    TKernelHandle handle;
    DWORD error = 0;
};

TPlainCreate::TPlainCreate(const std::filesystem::path& path) : file_(std::make_unique<TOpenFile>()) {
    file_->handle = TKernelHandle(::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    file_->error = ::GetLastError();
}

TPlainCreate::~TPlainCreate() = default;

std::string TPlainCreate::Write(const Bytes& bytes) {
    if (!file_->handle.IsValid()) {
        return "CreateFileW failed: " + std::to_string(file_->error);
    }
    DWORD written = 0;
    // A short write counts as a failure too.
    const bool wrote =
        ::WriteFile(file_->handle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    // Closed by hand, so that a failing close shows in the result.
    const bool closed = ::CloseHandle(file_->handle.Release());
    return wrote && closed ? kConverted : "write failed";
}

}  // namespace swfconv::test
