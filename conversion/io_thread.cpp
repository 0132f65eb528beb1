#include "io_thread.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace swfconv {

TIoThread::TIoThread() noexcept {
    try {
        // Where the system sets a lock or a condition up at its first use, and that needs memory,
        // the first use is here, where a refusal only means going without the thread.
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::nanoseconds(0));
        }
        thread_ = std::thread([this] { Serve(); });
    } catch (const std::exception&) {
        // No thread to be had (no memory, no system resource): the jobs run as they come.
    }
}

TIoThread::~TIoThread() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TIoThread::Submit(TIoJob& job) noexcept {
    if (!thread_.joinable()) {
        Perform(job);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        job.pending_ = true;
        job.failed_ = false;
        queue_[(first_ + waiting_) % kMaxJobs] = &job;
        ++waiting_;
    }
    changed_.notify_all();
}

void TIoThread::Wait(TIoJob& job) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (thread_.joinable()) {
        lock.lock();
        changed_.wait(lock, [&job] { return !job.pending_; });
    }
    if (job.failed_) {
        std::rethrow_exception(failure_);
    }
}

void TIoThread::Withdraw(TIoJob& job) noexcept {
    if (!thread_.joinable()) {
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, &job] { return running_ != &job; });
    std::replace(queue_.begin(), queue_.end(), &job, static_cast<TIoJob*>(nullptr));
    job.pending_ = false;
}

void TIoThread::Perform(TIoJob& job) noexcept {
    job.failed_ = failure_ != nullptr;
    if (job.failed_) {
        return;
    }
    try {
        job.Run();
    } catch (...) {
        failure_ = std::current_exception();
        job.failed_ = true;
    }
}

void TIoThread::Serve() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
        if (stopping_) {
            return;
        }
        TIoJob* const job = std::exchange(queue_[first_], nullptr);
        first_ = (first_ + 1) % kMaxJobs;
        --waiting_;
        if (job == nullptr) {
            continue;  // withdrawn
        }
        running_ = job;
        lock.unlock();
        // Only this thread sets the failure while a thread serves, and reads it here.
        Perform(*job);
        lock.lock();
        job->pending_ = false;
        running_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace swfconv
