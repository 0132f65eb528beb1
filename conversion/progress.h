#pragma once

#include <cstdint>

namespace swfconv {

// The share of a conversion's work that is done, in percent.
inline constexpr int kWholeShare = 100;

// Whoever shows a conversion's progress: told how far it has come, asked whether its user wants it
// stopped. Both are called on the thread that does the work, between its steps, so they must be
// cheap and safe to call from there. This base shows nothing and never stops the work.
class TProgressSink {
public:
    virtual ~TProgressSink() = default;

    // share percent of the work is done; never less than the last call's, kWholeShare once all is
    // written and only the output's commit is left.
    virtual void ShowShare(int share) { static_cast<void>(share); }

    // True once the user asked to cancel.
    virtual bool CancelRequested() { return false; }
};

// Raised inside the work where it meets the user's cancel, and caught by the run, which then ends
// as it ends when no file was chosen. It is no failure: it stands outside the failure kinds (and
// outside std::exception), so that no failure report ever catches it.
class TConversionCancelled {};

// Follows a conversion over the body's bytes taken by the codec and turns them into the share its
// sink shows; between steps it meets the user's cancel.
class TProgressMeter {
public:
    // units: the work in all, the body's length.
    TProgressMeter(TProgressSink& sink, std::uint64_t units) noexcept : sink_(sink), units_(units) {}

    // done of the units are done. Tells the sink where the share grew, short of the whole, which
    // waits for the output to be written; raises TConversionCancelled when the user asked to cancel.
    void Advance(std::uint64_t done);
    // All is done but the output's commit, which no cancel may stop: tells the sink kWholeShare
    // and meets the cancel a last time.
    void Finish();

private:
    // Shows share where it is more than shown so far, then meets the cancel.
    void Reach(int share);

    TProgressSink& sink_;
    std::uint64_t units_;
    int shown_ = 0;
};

}  // namespace swfconv
