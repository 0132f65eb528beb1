#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "posix_api.h"
#include "system_memory.h"

namespace swfconv::system_memory {

namespace {

// Far beyond any memory, and small enough that the sum of two in bytes cannot overflow.
constexpr std::uint64_t kMaxKiB = std::numeric_limits<std::uint64_t>::max() >> 12;

// The value in kB of the line "<field>: <value> kB" in the text, or nothing.
std::optional<std::uint64_t> FieldKiB(std::string_view text, std::string_view field) {
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(field) || line.size() == field.size() || line[field.size()] != ':') {
            continue;
        }
        line.remove_prefix(field.size() + 1);
        while (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
            value = value * 10 + static_cast<std::uint64_t>(line[digits] - '0');
            if (value > kMaxKiB) {
                return std::nullopt;
            }
        }
        if (digits == 0 || line.substr(digits) != " kB") {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> AvailableBytes() noexcept {
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // The fields asked for stand near the start of a file of some 1.5 KiB.
    std::array<char, 8192> text;
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t got = Uninterrupted([&] { return ::read(fd, text.data() + size, text.size() - size); });
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string_view view(text.data(), size);
    // MemAvailable (Linux 3.14 and later) is the kernel's own estimate of what can be had without
    // swapping; MemFree and the caches are no sound stand-in for it, so without it there is no bound.
    const auto available = FieldKiB(view, "MemAvailable");
    const auto swapFree = FieldKiB(view, "SwapFree");
    if (!available || !swapFree) {
        return std::nullopt;
    }
    return (*available + *swapFree) << 10;
}

}  // namespace swfconv::system_memory
