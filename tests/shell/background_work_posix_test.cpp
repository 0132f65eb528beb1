// The work where the system starts no thread: it is done all the same, as without a desktop.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "background_work.h"
#include "child_process.h"
#include "privileges.h"

namespace swfconv {
namespace {

TEST(BackgroundWorkPosixTest, WhereNoThreadCanStartTheWorkIsDoneHereAndNow) {
    // A user who may run no more processes (or threads) than he has: the kernel refuses the clone.
    const std::string outcome = test::TextFromChild(
        [] {
            const rlimit none{0, 0};
            if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
                return std::string("setrlimit failed");
            }
            try {
                std::thread([] {}).join();
                return std::string("a thread started: the limit did not take");
            } catch (const std::system_error&) {
            }
            std::thread::id workThread;
            bool endedAfterWork = false;
            TBackgroundWork work(
                [&workThread](TProgressSink& progress) {
                    workThread = std::this_thread::get_id();
                    progress.ShowShare(kWholeShare);
                },
                [&] { endedAfterWork = workThread != std::thread::id(); });
            work.Finish();
            if (workThread != std::this_thread::get_id()) {
                return std::string("the work did not run here");
            }
            return std::string(endedAfterWork && work.Share() == kWholeShare ? "done here" : "not ended as told");
        },
        {.withoutPrivileges = true, .secondsAllowed = 60});
    EXPECT_EQ(outcome, "done here");
}

}  // namespace
}  // namespace swfconv
