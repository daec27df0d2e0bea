#pragma once

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace vuzavo {

// A scheduler whose clock only moves when a test says so. The thread that drives it (the test)
// plays the main thread: timers and posts run there, inside advance(), runPending(), drainUntil()
// and settle(). Posts and detached work may come from any thread.
class TestScheduler final : public Scheduler {
public:
    explicit TestScheduler(double start = 1000.0, double wallStart = 1'700'000'000.0);
    // Waits for the worker threads still running; pending timers and posts are dropped.
    ~TestScheduler() override;

    // Waits for the worker threads still running and joins every worker: a forked test child
    // that ends with _exit runs no destructor, so it joins them itself.
    void joinWorkers();

    double now() const override;
    double secondsSince1970() const override;
    void post(Callback callback) override;
    void runDetached(Callback work, TaskPriority priority = TaskPriority::utility) override;

    // Moves the clock forward by `seconds`, running queued posts first and then every timer due
    // within the span in time order, each with the clock set to its due time, and the posts that
    // each one queues before the next timer. Timers scheduled meanwhile that fall due within the
    // span run too. Ends with the clock at start + seconds.
    void advance(double seconds);
    // Advances to the next pending timer and runs it (and what is due with it). False when none.
    bool advanceToNextTimer();
    // Runs queued posts (and those they queue) and the timers due now. True when anything ran.
    bool runPending();
    // Runs the first queued post alone, as one turn of the event loop would. False when none.
    bool runNextPost();
    // Runs posts as they arrive from worker threads until `done` holds or the real-time timeout
    // passes (the clock does not move). Returns `done()`.
    bool drainUntil(const std::function<bool()>& done, double realTimeoutSeconds = 5);
    // Waits until no detached work runs and no post is queued, running the posts. False on
    // timeout.
    bool settle(double realTimeoutSeconds = 5);

    // Timers that are neither cancelled nor fired.
    std::size_t pendingTimers() const;
    // Due time of the earliest pending timer.
    std::optional<double> nextDue() const;
    std::size_t queuedPosts() const;
    int runningWorkers() const;
    // Workers of runDetached that wait on a pending timer they asked for through a post (a sleep
    // on this clock): moving the clock is what they wait for, not real time.
    int workersWaitingOnClock() const;

    // Moves the wall clock alone (for dates stored between launches).
    void shiftWallClock(double seconds);
    // Detached work runs at once on the calling thread instead of a worker thread.
    void setRunsDetachedInline(bool inline_);

protected:
    void schedule(double seconds, Callback callback, std::shared_ptr<TimerHandle::State> state) override;

private:
    struct Timer {
        Callback callback;
        std::shared_ptr<TimerHandle::State> state;
        int worker = 0; // the runDetached worker whose post scheduled it, or 0
    };
    struct Post {
        Callback callback;
        int worker = 0; // the runDetached worker that posted it, or 0
    };
    using Key = std::pair<double, std::uint64_t>; // due time, order of scheduling

    bool runPosts();
    // Pops the earliest live timer due at or before `limit`.
    std::optional<std::pair<double, Timer>> popDue(double limit);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double now_;
    double wallOffset_;
    std::uint64_t nextOrder_ = 0;
    std::map<Key, Timer> timers_;
    std::deque<Post> posts_;
    int running_ = 0;
    int nextWorker_ = 1;
    std::set<int> runningWorkers_;
    int postingWorker_ = 0;     // the worker whose post runs now (main thread only)
    std::uint64_t changes_ = 0; // posts queued and workers finished, for waiting without races
    bool inline_ = false;
    std::vector<std::thread> workers_;
};

} // namespace vuzavo
