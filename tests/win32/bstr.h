#pragma once

// A string that oleacc (or another COM call) hands over, freed when done with.

#include "win32_api.h"

#include <oleauto.h>

#include <string>

namespace swfconv::test {

class TBstr {
public:
    TBstr() = default;
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    ~TBstr() { ::SysFreeString(text_); }
    BSTR* Out() noexcept { return &text_; }
    std::wstring Text() const { return text_ != nullptr ? std::wstring(text_, ::SysStringLen(text_)) : L""; }

private:
    BSTR text_ = nullptr;
};

}  // namespace swfconv::test
