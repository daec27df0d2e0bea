/*
 * Runs timers and posts in a repeatable order on the thread that drives it, against a clock held
 * in now_. Posts wait in a queue and timers in a map sorted by due time; the driving calls take
 * one out under the mutex and run its callback with the mutex released, so a callback may post or
 * schedule again. Detached work runs on real threads, which report back through changes_ and
 * changed_, and drainUntil() sleeps on these.
 */
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <chrono>

namespace vuzavo {

namespace {
// Which runDetached worker of which scheduler the current thread is.
thread_local const void* workerScheduler = nullptr;
// Ids start at 1 in each scheduler, so an id counts only together with workerScheduler; 0 means no
// worker.
thread_local int workerId = 0;
} // namespace

TestScheduler::TestScheduler(double start, double wallStart) : now_(start), wallOffset_(wallStart - start) {}

TestScheduler::~TestScheduler() { joinWorkers(); }

void TestScheduler::joinWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined without it, since a finishing worker needs the mutex
        // to sign off and would otherwise never end.
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
}

double TestScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

double TestScheduler::secondsSince1970() const {
    std::lock_guard lock(mutex_);
    return now_ + wallOffset_;
}

void TestScheduler::shiftWallClock(double seconds) {
    std::lock_guard lock(mutex_);
    wallOffset_ += seconds;
}

void TestScheduler::setRunsDetachedInline(bool inline_) {
    std::lock_guard lock(mutex_);
    this->inline_ = inline_;
}

void TestScheduler::post(Callback callback) {
    {
        std::lock_guard lock(mutex_);
        posts_.push_back(Post{std::move(callback), workerScheduler == this ? workerId : 0});
        ++changes_;
    }
    changed_.notify_all();
}

void TestScheduler::runDetached(Callback work, TaskPriority) {
    std::unique_lock lock(mutex_);
    if (inline_) {
        // Unlocked first, because the work may call post() or now(), which take the same mutex.
        lock.unlock();
        work();
        return;
    }
    // Counted before the thread starts, so settle() can't find zero running workers while this one
    // is still starting.
    ++running_;
    const int id = nextWorker_++;
    runningWorkers_.insert(id);
    workers_.emplace_back([this, id, work = std::move(work)] {
        workerScheduler = this;
        workerId = id;
        work();
        {
            std::lock_guard lock(mutex_);
            --running_;
            runningWorkers_.erase(id);
            ++changes_;
        }
        changed_.notify_all();
    });
}

void TestScheduler::schedule(double seconds, Callback callback, std::shared_ptr<TimerHandle::State> state) {
    std::lock_guard lock(mutex_);
    // The order number keeps timers due at the same time apart and runs them in the order they
    // were scheduled.
    timers_.emplace(Key{now_ + seconds, nextOrder_++},
                    Timer{std::move(callback), std::move(state), workerScheduler == this ? 0 : postingWorker_});
}

bool TestScheduler::runPosts() {
    bool ran = false;
    while (runNextPost()) ran = true;
    return ran;
}

std::optional<std::pair<double, TestScheduler::Timer>> TestScheduler::popDue(double limit) {
    std::lock_guard lock(mutex_);
    while (!timers_.empty()) {
        auto first = timers_.begin();
        if (first->second.state->cancelled) {
            timers_.erase(first);
            continue;
        }
        // The map is sorted by due time, so when the first live timer is too late, the rest are
        // too.
        if (first->first.first > limit) return std::nullopt;
        std::pair<double, Timer> due{first->first.first, std::move(first->second)};
        timers_.erase(first);
        return due;
    }
    return std::nullopt;
}

void TestScheduler::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(mutex_);
        // A negative span counts as 0: the clock stays, but posts and timers already due still
        // run.
        target = now_ + (seconds > 0 ? seconds : 0);
    }
    runPosts();
    while (auto due = popDue(target)) {
        {
            std::lock_guard lock(mutex_);
            // A timer scheduled with a negative delay is due in the past, and the clock must not
            // go back for it.
            if (due->first > now_) now_ = due->first;
        }
        // A timer cancelled by an earlier callback of this span does not run.
        if (!due->second.state->cancelled) due->second.callback();
        runPosts();
    }
    {
        std::lock_guard lock(mutex_);
        now_ = target;
    }
    runPosts();
}

bool TestScheduler::advanceToNextTimer() {
    auto due = nextDue();
    if (!due) return false;
    advance(*due - now());
    return true;
}

bool TestScheduler::runNextPost() {
    Post next;
    {
        std::lock_guard lock(mutex_);
        if (posts_.empty()) return false;
        next = std::move(posts_.front());
        posts_.pop_front();
        // Kept while the callback runs, so that a timer it schedules is credited to the worker
        // that posted it.
        postingWorker_ = next.worker;
    }
    next.callback();
    std::lock_guard lock(mutex_);
    postingWorker_ = 0;
    return true;
}

bool TestScheduler::runPending() {
    bool ran = runPosts();
    double limit = now();
    // The clock stands still here, so a timer that a callback schedules with no delay also runs
    // before this returns.
    while (auto due = popDue(limit)) {
        if (!due->second.state->cancelled) due->second.callback();
        runPosts();
        ran = true;
    }
    return ran;
}

bool TestScheduler::drainUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeoutSeconds);
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            // Read before the posts run: a post or a finished worker that arrives after this makes
            // the counter differ from `seen`, so the wait below returns at once instead of missing
            // it.
            seen = changes_;
        }
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
            // Released because runPending() and the condition settle() passes both lock the mutex.
            // The last pass picks up what came in just as the time ran out.
            lock.unlock();
            runPending();
            return done();
        }
    }
}

bool TestScheduler::settle(double realTimeoutSeconds) {
    return drainUntil(
        [this] {
            std::lock_guard lock(mutex_);
            return running_ == 0 && posts_.empty();
        },
        realTimeoutSeconds);
}

std::size_t TestScheduler::pendingTimers() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [key, timer] : timers_) count += timer.state->cancelled ? 0 : 1;
    return count;
}

std::optional<double> TestScheduler::nextDue() const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, timer] : timers_) {
        if (!timer.state->cancelled) return key.first;
    }
    return std::nullopt;
}

std::size_t TestScheduler::queuedPosts() const {
    std::lock_guard lock(mutex_);
    return posts_.size();
}

int TestScheduler::runningWorkers() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int TestScheduler::workersWaitingOnClock() const {
    std::lock_guard lock(mutex_);
    std::set<int> waiting;
    for (const auto& [key, timer] : timers_) {
        // Timers of finished workers and those with worker 0 don't count, and the set counts a
        // worker with several timers once.
        if (!timer.state->cancelled && runningWorkers_.count(timer.worker)) waiting.insert(timer.worker);
    }
    return static_cast<int>(waiting.size());
}

} // namespace vuzavo
