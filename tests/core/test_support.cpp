#include "test_support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace swfconv::testing {

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes result = a;
    result.insert(result.end(), b.begin(), b.end());
    return result;
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    // Built from char8_t, because a path made from plain char is read in the system's narrow
    // encoding, which need not be UTF-8 on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + Utf8(path));
    }
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + Utf8(path));
    }
}

TTempFolder::TTempFolder() {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = std::filesystem::temp_directory_path() / ("swfconv-test-" + std::to_string(seed()));
        // False means that a folder of this name exists already: another number is tried, so no
        // other run's folder is taken over and later removed.
        if (std::filesystem::create_directory(path_)) {
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // A test may have taken away the folder's own write permission, without which its entries
    // could not be removed. The error codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> EntriesOf(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(Utf8(entry.path().filename()));
    }
    return names;
}

std::set<std::string> TTempFolder::Entries() const {
    return EntriesOf(path_);
}

std::optional<std::string> TScriptedInterface::ChooseSwfFile() {
    ++chooseCalls;
    return answer_;
}

void TScriptedInterface::ShowInfoMessage(const std::string& text) {
    messages.push_back(text);
    // The text is recorded first, so the callback already finds it in messages. Calling an empty
    // std::function would throw, hence the check.
    if (whileMessageShown) {
        whileMessageShown();
    }
}

std::filesystem::path CodecFixture(const std::string& name) {
    return PathFromUtf8(SWFCONV_CODEC_FIXTURES) / name;
}

std::filesystem::path RealSwfFolder() {
    return PathFromUtf8(SWFCONV_REAL_SWFS);
}

}  // namespace swfconv::testing
