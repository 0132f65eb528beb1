#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "user_interface.h"

namespace swfconv::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
// Every character of a literal, embedded NULs included.
template <std::size_t N>
Bytes ToBytes(const char (&literal)[N]) {
    return Bytes(literal, literal + N - 1);
}
Bytes Concat(const Bytes& a, const Bytes& b);

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8(const std::filesystem::path& path);

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// The UTF-8 names of everything in folder.
std::set<std::string> EntriesOf(const std::filesystem::path& folder);

// A folder of the test's own, removed with everything in it when the test ends.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& utf8Name) const { return path_ / PathFromUtf8(utf8Name); }
    // The UTF-8 names of everything in the folder.
    std::set<std::string> Entries() const;

private:
    std::filesystem::path path_;
};

// Stands in for the desktop: answers the file question from a script and records the messages.
class TScriptedInterface final : public TUserInterface {
public:
    explicit TScriptedInterface(std::optional<std::string> answer) : answer_(std::move(answer)) {}

    std::optional<std::string> ChooseSwfFile() override;
    void ShowInfoMessage(const std::string& text) override;

    // Runs while a message is on screen, as a user's other program could.
    std::function<void()> whileMessageShown;
    int chooseCalls = 0;
    std::vector<std::string> messages;

private:
    std::optional<std::string> answer_;
};

// Where make-codec-fixtures.py and fetch-real-swfs.sh put their files (ctest runs them first).
std::filesystem::path CodecFixture(const std::string& name);
std::filesystem::path RealSwfFolder();

// Runs body in a child process without root's right to ignore permissions, where the process has
// it; returns the child's exit status. Elsewhere runs body directly and returns its result.
int RunWithoutPrivileges(const std::function<int()>& body);

}  // namespace swfconv::testing
