/*
 * Runs the work on a TBackgroundWork while the calling thread polls its share and passes on the
 * cancel, until the end callback sets ended.
 */
#include "threaded_scripted_desktop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "background_work.h"

namespace swfconv::test {

void TThreadedScriptedDesktop::RunWithProgress(const std::string& text, const TConversionWork& work) {
    texts.push_back(text);
    // Declared before background, so that they outlive it and the references its callback holds.
    std::mutex mutex;
    std::condition_variable endedSignal;
    bool ended = false;
    TBackgroundWork background(work, [&] {
        const std::lock_guard lock(mutex);
        ended = true;
        endedSignal.notify_one();
    });
    std::unique_lock lock(mutex);
    // Work that ends within the first 100 ms records no share.
    while (!endedSignal.wait_for(lock, std::chrono::milliseconds(100), [&ended] { return ended; })) {
        const int share = background.Share();
        if (share > (shares.empty() ? 0 : shares.back())) {
            shares.push_back(share);
        }
        if (CancelledAt(share)) {
            background.Cancel();
        }
    }
    lock.unlock();
    background.Finish();
}

}  // namespace swfconv::test
