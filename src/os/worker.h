// A second thread for the reader, for the time of one read: it reads the file
// ahead of the parser and has the system prepare the pages of new memory
// before the parser writes to them. The thread that starts it is the only one
// that posts work, and it stops the worker before the read returns, so the
// host never sees a thread of the library: nothing is called from it, and
// nothing of it is left running afterwards. The worker itself allocates
// nothing and never calls back into the library beyond the jobs posted.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace mkr::os {

class Worker {
  public:
    using Job = void (*)(void* context, std::size_t argument);

    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { stop(); }

    // Starts the thread. False when the system cannot make one (the caller
    // then does the work itself); std::bad_alloc passes on.
    bool start();
    bool running() const { return thread_.joinable(); }

    // Queues a job; the worker runs jobs in the order posted, before any page
    // preparation. Answers the job's number for waitFor. Waits while the
    // queue is full. Without a running worker the job runs at once.
    std::uint64_t post(Job job, void* context, std::size_t argument);
    // Waits until job number ticket has run.
    void waitFor(std::uint64_t ticket);

    // Has the system make the pages of [block, block + size) present and
    // writable, in pieces, between jobs. The contents are left as they are,
    // so the caller may already be writing to the block. Ranges that do not
    // fit in the queue are left to be faulted in as they are written.
    void preparePages(void* block, std::size_t size);

    // Runs the queued jobs, forgets the page preparation not yet done, and
    // ends the thread. Afterwards post runs jobs at once.
    void stop() noexcept;

  private:
    struct Entry {
        Job job;
        void* context;
        std::size_t argument;
    };
    struct Range {
        char* begin;
        char* end;
    };
    static constexpr std::size_t kJobs = 16;
    static constexpr std::size_t kRanges = 64;
    // Pages are prepared this much at a time, so that a job posted meanwhile
    // waits for one piece at most.
    static constexpr std::size_t kPiece = 256u << 10;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_; // the worker: work or stop
    std::condition_variable done_; // the poster: a job ran, or room in the queue
    Entry jobs_[kJobs]{};
    std::uint64_t posted_ = 0;   // jobs posted
    std::uint64_t finished_ = 0; // jobs run
    Range ranges_[kRanges]{};
    std::size_t rangeFirst_ = 0;
    std::size_t rangeCount_ = 0;
    bool stopping_ = false;

    void run();
};

} // namespace mkr::os
