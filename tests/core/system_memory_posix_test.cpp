// What the core takes for the memory the system can still back, held against the kernel's own
// figures, read here independently.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "system_memory.h"

namespace swfconv {
namespace {

// Every "<field>: <value> kB" line of /proc/meminfo, in bytes.
std::map<std::string, std::uint64_t> KernelFigures() {
    std::ifstream meminfo("/proc/meminfo");
    std::map<std::string, std::uint64_t> figures;
    std::string field;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> field >> value) {
        if (meminfo.peek() == ' ') {
            meminfo >> unit;
        }
        figures[field.substr(0, field.size() - 1)] = value * 1024;
    }
    return figures;
}

TEST(SystemMemoryTest, AvailableBytesAreTheKernelsAvailableMemoryPlusFreeSwap) {
    const auto before = KernelFigures();
    ASSERT_TRUE(before.contains("MemAvailable") && before.contains("SwapFree"))
        << "this kernel reports no MemAvailable: the bound cannot be shown here";
    const std::optional<std::uint64_t> available = system_memory::AvailableBytes();
    const auto after = KernelFigures();
    ASSERT_TRUE(available.has_value());
    // The figures move between the reads; anything the other processes did meanwhile is slack.
    constexpr std::uint64_t kSlack = std::uint64_t{256} << 20;
    const std::uint64_t low =
        std::min(before.at("MemAvailable") + before.at("SwapFree"), after.at("MemAvailable") + after.at("SwapFree"));
    const std::uint64_t high =
        std::max(before.at("MemAvailable") + before.at("SwapFree"), after.at("MemAvailable") + after.at("SwapFree"));
    EXPECT_GE(*available + kSlack, low);
    EXPECT_LE(*available, high + kSlack);
}

}  // namespace
}  // namespace swfconv
