#pragma once

#include <optional>
#include <string>

#include "scripted_desktop.h"

namespace swfconv::test {

// The scripted desktop that runs the work as the desktops do (TBackgroundWork): on a thread of
// its own, while this thread reads the share every 100 ms, as the progress windows do, and records
// it where it has grown; the cancel goes to the work once a share read reaches cancelFrom.
class TThreadedScriptedDesktop final : public TScriptedDesktop {
public:
    explicit TThreadedScriptedDesktop(std::optional<std::string> answer) : TScriptedDesktop(std::move(answer)) {}

    void RunWithProgress(const std::string& text, const TConversionWork& work) override;
};

}  // namespace swfconv::test
