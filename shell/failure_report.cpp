/*
 * Builds the failure report's text from a caught Exception, with FormatCodeLocation supplying the
 * address.
 */
#include "failure_report.h"

#include <cstdint>

namespace swfconv {

std::string FormatCodeLocation(const void* location) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto value = reinterpret_cast<std::uintptr_t>(location);
    std::string text(sizeof value * 2, '0');
    // Fills from the last digit backwards, four bits a step, so unused places keep their zero:
    // 0x4A3F ends in "4A3F" after zeros.
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
        *digit = kDigits[value & 0xF];
    }
    return text;
}

std::string FailureReportText(const Exception& failure, std::string_view moduleFileName) {
    const std::string& message = failure.Message();
    // The empty test comes first because back() on an empty string is undefined.
    const bool needsFullStop = !message.empty() && message.back() != '.';
    std::string text = "Exception ";
    text.append(failure.KindName()).append(" in Modul ").append(moduleFileName);
    text.append(" bei ").append(FormatCodeLocation(failure.Location())).append(".\r\n");
    text.append(message).append(needsFullStop ? "." : "").append("\r\n");
    return text;
}

}  // namespace swfconv
