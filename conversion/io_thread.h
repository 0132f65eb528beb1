#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

namespace swfconv {

// One read or write for the I/O thread, owned by whoever submits it.
class TIoJob {
public:
    // Does the job on the I/O thread; raises its failure.
    virtual void Run() = 0;

protected:
    TIoJob() = default;
    TIoJob(const TIoJob&) = delete;
    TIoJob& operator=(const TIoJob&) = delete;
    ~TIoJob() = default;

private:
    friend class TIoThread;
    bool pending_ = false;
    // Failed, or dropped after an earlier job failed.
    bool failed_ = false;
};

// A thread beside the codec that does a run's reads and writes, so that the disk works while
// zlib does. Jobs run one at a time in the order they were submitted, so that a run makes the
// same system calls in the same order however the threads meet. Once a job fails, no later job
// runs: each of them reports that first failure. Where the system starts no thread, every job
// runs as it is submitted, in the same order.
class TIoThread {
public:
    // At most this many jobs wait at once.
    static constexpr std::size_t kMaxJobs = 8;

    TIoThread() noexcept;
    // Drops the jobs not yet begun and waits for the one under way.
    ~TIoThread();
    TIoThread(const TIoThread&) = delete;
    TIoThread& operator=(const TIoThread&) = delete;

    // Queues job, which is not queued already, behind the others.
    void Submit(TIoJob& job) noexcept;
    // Returns once job has run (at once for a job never submitted); raises the first failure of
    // the thread where job did not complete.
    void Wait(TIoJob& job);
    // Takes job back: it will not run, or has run, when this returns. For its owner's end.
    void Withdraw(TIoJob& job) noexcept;

private:
    void Serve() noexcept;
    // Runs job here, or drops it after an earlier failure.
    void Perform(TIoJob& job) noexcept;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<TIoJob*, kMaxJobs> queue_{};
    std::size_t first_ = 0;
    std::size_t waiting_ = 0;
    // The job under way on the thread, if any.
    TIoJob* running_ = nullptr;
    std::exception_ptr failure_;
    bool stopping_ = false;
    // Last, so that it starts once everything it uses is there.
    std::thread thread_;
};

}  // namespace swfconv
