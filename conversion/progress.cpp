/*
 * Maps the units done in a stage onto its slice of the whole; Advance and Finish both report
 * through Reach, so the shown share never falls.
 */
#include "progress.h"

#include <algorithm>

namespace swfconv {

TProgressMeter::TProgressMeter(TProgressSink& sink, std::initializer_list<int> stageEnds)
    : sink_(sink), stageEnds_(stageEnds) {}

void TProgressMeter::BeginStage(std::uint64_t units) {
    if (stage_ > 0) {
        stageStart_ = stageEnds_[stage_ - 1];
    }
    stage_ = std::min(stage_ + 1, stageEnds_.size());
    units_ = units;
}

// In a stage from 10 to 70 percent, 50 of 200 units give 10 + 60 * 50 / 200 = 25.
void TProgressMeter::Advance(std::uint64_t done) {
    const int stageEnd = stage_ > 0 ? stageEnds_[stage_ - 1] : 0;
    // A body has at most 4 GiB, a stage at most 100 percent: the product fits.
    Reach(units_ == 0 ? stageEnd
                      : stageStart_ + static_cast<int>(static_cast<std::uint64_t>(stageEnd - stageStart_) *
                                                       std::min(done, units_) / units_));
}

void TProgressMeter::Finish() {
    Reach(kWholeShare);
}

void TProgressMeter::Reach(int share) {
    if (share > shown_) {
        shown_ = share;
        sink_.ShowShare(share);
    }
    // Asked even when the percentage stood still, so a slow stage can be stopped.
    if (sink_.CancelRequested()) {
        throw TConversionCancelled();
    }
}

}  // namespace swfconv
