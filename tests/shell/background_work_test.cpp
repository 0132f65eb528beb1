// The thread the desktops run a conversion's work on: what crosses between it and the desktop's
// thread, and what the desktop's thread gets back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "background_work.h"
#include "failures.h"

namespace swfconv {
namespace {

// Waits, up to half a minute, until ended holds.
bool WaitFor(const std::atomic<bool>& ended) {
    // Counts its sleeps, not the clock: 6000 sleeps of 5 ms make up the 30000, and as each may run
    // over, the real wait can be longer.
    for (int waited = 0; waited < 30000 && !ended; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Read once more, so that an end during the last sleep still counts.
    return ended;
}

TEST(BackgroundWorkTest, RunsOnAThreadOfItsOwnAndSaysWhenItHasEnded) {
    // Plain ids are enough: both are written before the atomic ended is set, and read here only
    // after it was seen set.
    std::thread::id workThread, endedThread;
    std::atomic<bool> ended{false};
    TBackgroundWork work([&workThread](TProgressSink&) { workThread = std::this_thread::get_id(); },
                         [&] {
                             endedThread = std::this_thread::get_id();
                             ended = true;
                         });
    ASSERT_TRUE(WaitFor(ended));
    work.Finish();
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(endedThread, workThread) << "the end is told from the work's thread";
}

TEST(BackgroundWorkTest, TheDesktopReadsTheShareAndTheWorkHearsTheCancel) {
    std::atomic<bool> reported{false}, heardCancel{false}, ended{false};
    TBackgroundWork work(
        [&](TProgressSink& progress) {
            progress.ShowShare(37);
            reported = true;
            // The limit keeps a lost cancel from hanging the test; heardCancel then stays false
            // and the last check fails.
            for (int waited = 0; waited < 30000 && !progress.CancelRequested(); waited += 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            heardCancel = progress.CancelRequested();
        },
        [&ended] { ended = true; });
    ASSERT_TRUE(WaitFor(reported));
    EXPECT_EQ(work.Share(), 37);
    EXPECT_FALSE(ended) << "the work waits for the cancel";
    work.Cancel();
    ASSERT_TRUE(WaitFor(ended));
    work.Finish();
    EXPECT_TRUE(heardCancel);
}

TEST(BackgroundWorkTest, WhatTheWorkRaisesIsRaisedOnTheDesktopsThreadAsItWas) {
    const void* raisedAt = nullptr;
    TBackgroundWork work(
        [&raisedAt](TProgressSink&) {
            const EReadError failure(kReadErrorMessage);
            raisedAt = failure.Location();
            // Throws a copy of the local object, which is gone by the time Finish() raises it. The
            // address was noted beforehand, so the comparison below shows that it survives the
            // copy and the change of thread.
            throw failure;
        },
        [] {});
    try {
        work.Finish();
        // Reached only when Finish() returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "nothing was raised";
    } catch (const EReadError& failure) {
        EXPECT_EQ(failure.Message(), kReadErrorMessage);
        EXPECT_STREQ(failure.KindName(), "EReadError");
        EXPECT_EQ(failure.Location(), raisedAt) << "the report names where the work raised it";
    }
}

TEST(BackgroundWorkTest, TheCancelTheWorkMeetsIsRaisedAsACancelNotAFailure) {
    TBackgroundWork work(
        [](TProgressSink& progress) {
            while (!progress.CancelRequested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            throw TConversionCancelled();
        },
        [] {});
    // Must come before Finish(): the work's loop has no time limit and ends only once it hears the
    // cancel.
    work.Cancel();
    EXPECT_THROW(work.Finish(), TConversionCancelled);
}

}  // namespace
}  // namespace swfconv
