#include "progress.h"

#include <algorithm>

namespace swfconv {

void TProgressMeter::Advance(std::uint64_t done) {
    // A share short of the whole: any body, even of terabytes, times 100 fits.
    Reach(units_ == 0 ? 0
                      : static_cast<int>(
                            std::min<std::uint64_t>(std::min(done, units_) * kWholeShare / units_, kWholeShare - 1)));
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
