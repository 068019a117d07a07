/*
 * Runs a second thread fed through a ring of kJobs job entries, indexed by the counters posted_
 * and finished_, and a ring of page ranges, all guarded by mutex_. post fills an entry and wakes
 * the thread through wake_; the thread runs every queued job before preparing pages, one kPiece at
 * a time, and signals done_ after each job for waitFor and for posters held by a full ring. stop
 * drops the ranges left, lets the queued jobs run and joins the thread.
 */
#include "os/worker.h"

#include "os/os.h"

#include <system_error>

namespace mkr::os {

bool Worker::start() {
    if (thread_.joinable()) return true;
    // Cleared so that a worker started again after stop does not end at once.
    stopping_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::uint64_t Worker::post(Job job, void* context, std::size_t argument) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        lock.unlock();
        // Without a thread the job runs on the caller's thread outside the lock; the counters
        // still advance, so waitFor on its ticket returns at once.
        job(context, argument);
        lock.lock();
        ++finished_;
        return ++posted_;
    }
    // The ring is full with 16 jobs outstanding; once there is room, slot posted_ % kJobs holds a
    // job that has already run.
    done_.wait(lock, [this] { return posted_ - finished_ < kJobs; });
    jobs_[posted_ % kJobs] = Entry{job, context, argument};
    const std::uint64_t ticket = ++posted_;
    lock.unlock();
    wake_.notify_one();
    return ticket;
}

void Worker::waitFor(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_ >= ticket; });
}

void Worker::preparePages(void* block, std::size_t size) {
    if (!size) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A range that finds the queue full is dropped.
        if (!thread_.joinable() || rangeCount_ == kRanges) return;
        char* begin = static_cast<char*>(block);
        ranges_[(rangeFirst_ + rangeCount_) % kRanges] = Range{begin, begin + size};
        ++rangeCount_;
    }
    wake_.notify_one();
}

void Worker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || posted_ > finished_ || rangeCount_ > 0; });
        // Jobs are checked before stopping_, so stop still runs every job already queued.
        if (posted_ > finished_) {
            Entry e = jobs_[finished_ % kJobs];
            lock.unlock();
            e.job(e.context, e.argument);
            lock.lock();
            ++finished_;
            done_.notify_all();
            continue;
        }
        if (stopping_) return;
        Range& r = ranges_[rangeFirst_];
        char* begin = r.begin;
        std::size_t n = static_cast<std::size_t>(r.end - begin);
        // A 1 MiB range is prepared in four passes of 256 KiB, and a job posted meanwhile runs
        // between them.
        if (n > kPiece) n = kPiece;
        r.begin += n;
        if (r.begin == r.end) {
            rangeFirst_ = (rangeFirst_ + 1) % kRanges;
            --rangeCount_;
        }
        lock.unlock();
        preparePagesNow(begin, n);
        lock.lock();
    }
}

void Worker::stop() noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        // Dropping the ranges here leaves only the queued jobs for the thread before it returns.
        rangeCount_ = 0;
    }
    wake_.notify_one();
    thread_.join();
}

} // namespace mkr::os
