/*
 * Plays the user in a conversion: a preset path answers the file question, the work runs inside
 * RunWithProgress, and what is shown lands in public members. A cancel follows from the share last
 * recorded. The two free functions run RunConversion on such a desktop, giving its outcome as text
 * or the file it wrote.
 */
#include "scripted_desktop.h"

#include <stdexcept>

#include "conversion_run.h"
#include "files.h"
#include "temp_folder.h"

namespace swfconv::test {

std::optional<std::string> TScriptedDesktop::ChooseSwfFile() {
    ++chooseCalls;
    if (beforeChoosing) {
        beforeChoosing();
    }
    return answer_;
}

void TScriptedDesktop::RunWithProgress(const std::string& text, const TConversionWork& work) {
    // Called on the work's thread, which is this one.
    class TSink final : public TProgressSink {
    public:
        explicit TSink(TScriptedDesktop& desktop) : desktop_(desktop) {}
        void ShowShare(int share) override { desktop_.shares.push_back(share); }
        bool CancelRequested() override {
            // Before the first report the share counts as 0, so a cancelFrom of 0 cancels at the
            // first question.
            return desktop_.CancelledAt(desktop_.shares.empty() ? 0 : desktop_.shares.back());
        }

    private:
        TScriptedDesktop& desktop_;
    };
    texts.push_back(text);
    TSink sink(*this);
    work(sink);
}

bool TScriptedDesktop::CancelledAt(int share) {
    if (!cancelFrom || share < *cancelFrom) {
        return false;
    }
    // Keeps the first share: with cancelFrom 30, questions at 40 and then 60 leave 40.
    if (!cancelledAt) {
        cancelledAt = share;
    }
    return true;
}

void TScriptedDesktop::ShowInfoMessage(const std::string& text) {
    messages.push_back(text);
    if (whileMessageShown) {
        whileMessageShown();
    }
}

void TScriptedDesktop::ShowFailureReport(const Exception& failure) {
    failureKind = failure.KindName();
    failureMessage = failure.Message();
}

std::string OutcomeOfTheRun(const std::string& input) {
    try {
        TScriptedDesktop desktop(input);
        RunConversion(desktop);
        // Several messages give "no message" too, just as none does.
        return desktop.messages.size() == 1 ? kConverted : "no message";
    } catch (const Exception& failure) {
        return std::string(failure.KindName()) + ": " + failure.Message();
    }
}

Bytes OutputOfTheRun(const Bytes& movie) {
    TTempFolder folder;
    WriteBytes(folder / "movie.swf", movie);
    TScriptedDesktop desktop(folder.File("movie.swf"));
    RunConversion(desktop);
    // The output's name is not assumed: the first entry beside the input is taken.
    for (const std::string& name : folder.Entries()) {
        if (name != "movie.swf") {
            return ReadBytes(folder / name);
        }
    }
    throw std::runtime_error("the run wrote no output");
}

}  // namespace swfconv::test
