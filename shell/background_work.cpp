#include "background_work.h"

#include <system_error>
#include <utility>

namespace swfconv {

TBackgroundWork::TBackgroundWork(TConversionWork work, std::function<void()> ended)
    : work_(std::move(work)), ended_(std::move(ended)) {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had (the system's limit on threads, or no memory for a stack): the work
        // still gets done, only without a window that answers meanwhile.
        Run();
    }
}

TBackgroundWork::~TBackgroundWork() {
    if (thread_.joinable()) {
        Cancel();
        thread_.join();
    }
}

void TBackgroundWork::Run() noexcept {
    try {
        work_(sink_);
    } catch (...) {
        raised_ = std::current_exception();
    }
    ended_();
}

void TBackgroundWork::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (raised_) {
        std::rethrow_exception(std::exchange(raised_, nullptr));
    }
}

}  // namespace swfconv
