#include "kept_copy.h"

#include <algorithm>
#include <string_view>

#include "failures.h"

namespace swfconv {

namespace {

constexpr std::string_view kSuffix = ".swf";
// "20270104-135501": the time as a name sorts it.
constexpr std::size_t kTimeLength = 15;
// "-100" at most, where the name is taken (temporary_file.cpp tries a hundred).
constexpr std::size_t kFreshCountLength = 4;

// The part of targetName the copy's name begins with: the whole name where it fits, else its
// start, cut before a UTF-8 continuation byte.
std::string NamePart(const std::string& targetName) {
    constexpr std::size_t kRoom =
        kMaxNameBytes - (sizeof kKeptCopyMarker - 1) - kTimeLength - kFreshCountLength - kSuffix.size();
    if (targetName.size() <= kRoom) {
        return targetName;
    }
    std::size_t cut = kRoom;
    while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return targetName.substr(0, cut);
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether rest, what follows the prefix of a copy's name, is a time, a count where one was given
// and the suffix: "20270104-135501.swf", "20270104-135501-2.swf".
bool IsTimeAndSuffix(std::string_view rest) {
    if (rest.size() < kTimeLength + kSuffix.size() || !rest.ends_with(kSuffix)) {
        return false;
    }
    rest.remove_suffix(kSuffix.size());
    if (!IsDigits(rest.substr(0, 8)) || rest[8] != '-' || !IsDigits(rest.substr(9, 6))) {
        return false;
    }
    rest.remove_prefix(kTimeLength);
    return rest.empty() || (rest.front() == '-' && IsDigits(rest.substr(1)));
}

}  // namespace

TTemporaryNaming KeptCopyNaming(const std::string& targetName, std::time_t now) {
    // The run's one thread is the only caller of localtime: its shared result is safe here.
    char time[kTimeLength + 1] = {};
    if (const std::tm* local = std::localtime(&now);
        local == nullptr || std::strftime(time, sizeof time, "%Y%m%d-%H%M%S", local) != kTimeLength) {
        std::copy_n("00000000-000000", kTimeLength, time);
    }
    return {NamePart(targetName) + kKeptCopyMarker, std::string(kSuffix), time};
}

std::vector<std::string> EarlierCopies(const file_system::TFolder& folder, const std::string& targetName,
                                       const std::string& reportedPath) {
    const std::string prefix = NamePart(targetName) + kKeptCopyMarker;
    std::vector<std::string> names;
    if (const file_system::TError error = file_system::NamesStartingWith(folder, prefix, names)) {
        throw EFCreateError(CreateErrorMessage(reportedPath, file_system::ErrorText(error)));
    }
    std::erase_if(names, [&](const std::string& name) {
        return name.size() <= prefix.size() || !IsTimeAndSuffix(std::string_view(name).substr(prefix.size()));
    });
    std::ranges::sort(names, {}, [&](const std::string& name) { return name.substr(prefix.size()); });
    return names;
}

void RefuseWhereACopyIsLeft(const file_system::TFolder& folder, const std::string& targetName,
                            const std::string& reportedPath) {
    const std::vector<std::string> copies = EarlierCopies(folder, targetName, reportedPath);
    if (!copies.empty()) {
        throw EFCreateError(CreateErrorMessage(reportedPath, EarlierCopyText(folder.Path() + copies.front())));
    }
}

}  // namespace swfconv
