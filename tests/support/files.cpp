/*
 * Moves whole files between memory and disk, lists folders, and tells by their names the files a
 * conversion leaves beside its output. EntriesOf returns names already turned into UTF-8, so
 * TemporariesIn can match them as plain text. IsCopyOfOldContent parses a name strictly from front
 * to back, whereas TemporariesIn only looks for a prefix or the marker.
 */
#include "files.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace swfconv::test {

namespace {

void Put(std::ofstream& file, const Bytes& bytes) {
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    // char8_t is a type of its own, so the text is copied unit by unit into char; the bytes stay
    // the same.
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
    WriteBytes(path, bytes, {});
}

void WriteBytes(const std::filesystem::path& path, const Bytes& header, const Bytes& body) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    Put(file, header);
    Put(file, body);
    // Closing flushes what is still buffered, so a write that fails only now is caught by the test
    // below, as is an earlier failed open.
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + Utf8(path));
    }
}

bool FileExists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::set<std::string> EntriesOf(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(Utf8(entry.path().filename()));
    }
    return names;
}

std::set<std::string> TemporariesIn(const std::filesystem::path& folder) {
    std::set<std::string> found;
    for (const std::string& name : EntriesOf(folder)) {
        if (name.starts_with(".swfconv-") || name.find(kOldContentMarker) != std::string::npos) {
            found.insert(name);
        }
    }
    return found;
}

namespace {

// Takes count digits (at least one where count is 0) from the front of text.
bool TakeDigits(std::string_view& text, std::size_t count) {
    std::size_t digits = 0;
    // A count of 0 takes the whole run of digits; otherwise a surplus digit stays in text, where
    // the caller's next step rejects it.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && (count == 0 || digits < count)) {
        ++digits;
    }
    if (digits == 0 || (count != 0 && digits != count)) {
        return false;
    }
    text.remove_prefix(digits);
    return true;
}

// Takes prefix from the front of text.
bool Take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

}  // namespace

bool IsCopyOfOldContent(const std::string& name, const std::string& file) {
    // <file><marker>YYYYMMDD-HHMMSS[-N].swf; no std::regex, which GCC 12 warns about under the
    // sanitizers.
    std::string_view tail(name);
    if (!Take(tail, file) || !Take(tail, kOldContentMarker) || !TakeDigits(tail, 8) || !Take(tail, "-") ||
        !TakeDigits(tail, 6)) {
        return false;
    }
    // The counter is optional: "-2.swf" leaves ".swf", "-.swf" fails for want of a digit, and
    // without a dash tail is unchanged.
    if (Take(tail, "-") && !TakeDigits(tail, 0)) {
        return false;
    }
    return tail == ".swf";
}

std::string TimeInCopyName(const std::string& name) {
    const std::size_t at = name.rfind(kOldContentMarker);
    // sizeof counts the terminating null, hence the - 1; 15 is 8 digits, a dash and 6 digits.
    return at == std::string::npos ? std::string() : name.substr(at + sizeof kOldContentMarker - 1, 15);
}

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", std::localtime(&now));
    return text;
}

}  // namespace swfconv::test
