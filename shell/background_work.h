#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "progress.h"
#include "user_interface.h"

namespace swfconv {

// A conversion's work on a thread of its own, so that the desktop's thread keeps its windows
// answering meanwhile: it keeps the share the work last reported for the desktop to read, and
// tells the work the desktop's cancel.
class TBackgroundWork final {
public:
    // Starts work on a new thread; ended runs on that thread once work has ended, however it
    // ended. Where the system starts no thread, work runs here and now, as it does without a
    // desktop, and ended after it.
    TBackgroundWork(TConversionWork work, std::function<void()> ended);
    // Cancels work that still runs and waits for its end.
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    // The share the work reported last, 0 before its first report.
    int Share() const noexcept { return sink_.share.load(std::memory_order_relaxed); }
    // Asks the work to stop, which it does at its next step unless it is committing its output.
    void Cancel() noexcept { sink_.cancelled.store(true, std::memory_order_relaxed); }
    // Waits for the work's end, then raises what it raised, on the calling thread.
    void Finish();

private:
    struct TSink final : TProgressSink {
        void ShowShare(int reported) override { share.store(reported, std::memory_order_relaxed); }
        bool CancelRequested() override { return cancelled.load(std::memory_order_relaxed); }
        std::atomic<int> share{0};
        std::atomic<bool> cancelled{false};
    };

    void Run() noexcept;

    TConversionWork work_;
    std::function<void()> ended_;
    TSink sink_;
    std::exception_ptr raised_;
    // Last, so that it starts once everything it uses is there.
    std::thread thread_;
};

}  // namespace swfconv
