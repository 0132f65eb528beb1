#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "program.h"

namespace swfconv::test {

// Stands in for the desktop, for the run alone or for the whole program: answers the file question
// from a script, runs the work here and now, recording what it reports, and records every message
// and failure report it is shown. Its threaded form, which runs the work as the desktops do, is
// TThreadedScriptedDesktop (threaded_scripted_desktop.h).
class TScriptedDesktop : public TDesktop {
public:
    // answer: the path the user chooses, or nothing for a cancel.
    explicit TScriptedDesktop(std::optional<std::string> answer) : answer_(std::move(answer)) {}

    std::optional<std::string> ChooseSwfFile() override;
    void RunWithProgress(const std::string& text, const TConversionWork& work) override;
    void ShowInfoMessage(const std::string& text) override;
    void ShowFailureReport(const Exception& failure) override;

    // Runs just before the answer is given, as a user's other program could act meanwhile.
    std::function<void()> beforeChoosing;
    // Runs while a message is on screen.
    std::function<void()> whileMessageShown;
    // The user cancels once the share last shown is this much or more; nothing: never.
    std::optional<int> cancelFrom;

    int chooseCalls = 0;
    // The texts shown while work ran, and the shares it reported, in order.
    std::vector<std::string> texts;
    std::vector<int> shares;
    // The share shown when the cancel was first answered.
    std::optional<int> cancelledAt;
    std::vector<std::string> messages;
    // Set when a failure report was shown: the failure's kind and message.
    std::optional<std::string> failureKind;
    std::optional<std::string> failureMessage;

protected:
    // Whether the user has cancelled by now, share last shown: from cancelFrom on, and then
    // cancelledAt is set.
    bool CancelledAt(int share);

private:
    std::optional<std::string> answer_;
};

inline constexpr const char kConverted[] = "converted";

// Runs the conversion of input on a scripted desktop: kConverted when it ends with its one message,
// else the failure's kind and message, as "EFCreateError: Datei ...".
std::string OutcomeOfTheRun(const std::string& input);

// What the conversion run writes for movie, converted on a scripted desktop in a folder of its own:
// the output a test of the same run elsewhere must find. Raises what the run raises.
Bytes OutputOfTheRun(const Bytes& movie);

}  // namespace swfconv::test
