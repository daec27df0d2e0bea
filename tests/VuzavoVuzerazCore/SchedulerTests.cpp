/*
 * Checks timer, post and worker scheduling, first on a manual clock and at the end on a real Qt
 * event loop. With the manual scheduler nothing scheduled runs until the test calls advance,
 * settle, drainUntil or the like, so times and orders can be compared exactly. Timers and posts
 * run on the thread that drives the scheduler, while detached work runs on other threads unless
 * inline mode is on, and hands results back through post. Later tests cover callbacks dropped with
 * their owning TaskScope and the main scheduler forwarding to an installed one.
 */
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vuzavo;

// Zero, negative and NaN delays all count as due now, so those three run at 100 in the order they
// were scheduled, ahead of b at 100 + 0.14. The callback reads now() as it runs, which shows that
// the clock stands at each timer's own due time and not at the end of the advance.
TEST(TestScheduler, RunsTimersInTimeOrderAtTheirDueTimes) {
    TestScheduler scheduler(100);
    std::vector<std::pair<std::string, double>> ran;
    auto record = [&](std::string name) { return [&, name] { ran.emplace_back(name, scheduler.now()); }; };
    scheduler.after(0.45, record("tail"));
    scheduler.after(0.14, record("b"));
    scheduler.after(0.14, record("b2")); // same due time: scheduling order
    scheduler.after(0, record("a"));
    scheduler.after(-3, record("negative"));
    scheduler.after(std::nan(""), record("nan"));
    scheduler.after(2, record("later"));

    scheduler.advance(0.5);
    using Entry = std::pair<std::string, double>;
    EXPECT_EQ(ran, (std::vector<Entry>{
                       {"a", 100}, {"negative", 100}, {"nan", 100}, {"b", 100.14}, {"b2", 100.14}, {"tail", 100.45}}));
    // The clock ends at the full 100 + 0.5, not at the last timer that ran (100.45).
    EXPECT_DOUBLE_EQ(scheduler.now(), 100.5);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
    // nextDue is an absolute clock time: the delay of 2 counts from the 100 at which it was
    // scheduled, not from the present 100.5.
    EXPECT_DOUBLE_EQ(*scheduler.nextDue(), 102);
    EXPECT_TRUE(scheduler.advanceToNextTimer());
    EXPECT_EQ(ran.back(), Entry("later", 102));
    EXPECT_FALSE(scheduler.advanceToNextTimer());
}

TEST(TestScheduler, TimersScheduledDuringAnAdvanceRunWhenDueWithinIt) {
    // Staggered starts, each scheduling a follow-up: the chain unrolls inside one advance.
    TestScheduler scheduler(0);
    std::vector<double> starts;
    std::function<void(int)> startNext = [&](int index) {
        starts.push_back(scheduler.now());
        // The index is copied because the parameter is gone by the time the timer runs; startNext
        // itself is held by reference and must outlive the advances.
        if (index < 3) scheduler.after(0.14, [&, index] { startNext(index + 1); });
    };
    scheduler.after(0, [&] { startNext(0); });
    // Starts fall at 0, 0.14 and 0.28. The fourth is due at 0.42, beyond 0.3, so it stays pending
    // until the next advance takes the clock to 0.5.
    scheduler.advance(0.3);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[2], 0.28, 1e-9);
    scheduler.advance(0.2);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_NEAR(starts[3], 0.42, 1e-9);
}

TEST(TestScheduler, CancelledTimersNeverRun) {
    TestScheduler scheduler;
    int ran = 0;
    TimerHandle first = scheduler.after(1, [&] { ++ran; });
    TimerHandle second;
    // A callback cancelling a timer due at the same moment stops it.
    scheduler.after(0.5, [&] { second.cancel(); });
    // The cancelling timer was scheduled first, so it runs first at 0.5. It holds the handle
    // variable by reference and therefore sees the handle assigned here, before the clock moves.
    second = scheduler.after(0.5, [&] { ran += 10; });
    EXPECT_TRUE(first.isActive());
    first.cancel();
    EXPECT_FALSE(first.isActive());
    scheduler.advance(2);
    // Zero rules out both callbacks: the first would have added 1 and the second 10.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    TimerHandle fired = scheduler.after(0.1, [] {});
    scheduler.advance(0.1);
    EXPECT_FALSE(fired.isActive());
    fired.cancel(); // harmless after firing
    TimerHandle{}.cancel();
}

TEST(TestScheduler, EveryRepeatsUntilTheStepSaysStopOrTheHandleIsCancelled) {
    TestScheduler scheduler(0);
    std::vector<double> steps;
    // A pacing loop: every 0.07 s until at least 0.3 s have passed.
    TimerHandle pacing = scheduler.every(0.07, [&] {
        steps.push_back(scheduler.now());
        return scheduler.now() < 0.3;
    });
    scheduler.advance(1);
    // The first step comes one interval after scheduling, not at once: 0.07, 0.14, 0.21, 0.28,
    // 0.35. At 0.28 the step still returns true; at 0.35 it returns false, which ends the
    // repetition and makes the handle inactive.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_NEAR(steps.back(), 0.35, 1e-9);
    EXPECT_FALSE(pacing.isActive());

    int count = 0;
    TimerHandle endless = scheduler.every(0.5, [&] { return ++count < 1000; });
    // The clock stands at 1, so steps run at 1.5 and 2.0 and the advance ends at 2.2, before the
    // one due at 2.5.
    scheduler.advance(1.2);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(endless.isActive());
    endless.cancel();
    scheduler.advance(5);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    int spins = 0; // no interval: a millisecond, so the clock still moves
    scheduler.every(0, [&] { return ++spins < 1'000'000; });
    // Ten 1 ms steps fit into 10.5 ms. The extra half millisecond keeps rounding from deciding
    // whether the tenth step is included. The handle was discarded above, and the timer repeats
    // all the same.
    scheduler.advance(0.0105);
    EXPECT_EQ(spins, 10);
}

TEST(TestScheduler, PostsRunBeforeLaterTimersAndInOrder) {
    TestScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.after(0.1, [&] {
        ran.push_back("timer");
        scheduler.post([&] { ran.push_back("posted by timer"); });
    });
    scheduler.after(0.1, [&] { ran.push_back("second timer"); });
    scheduler.post([&] {
        ran.push_back("post 1");
        scheduler.post([&] { ran.push_back("post 3"); });
    });
    scheduler.post([&] { ran.push_back("post 2"); });
    // Only two are queued, since post 3 is not added until post 1 runs; it then goes behind post
    // 2.
    EXPECT_EQ(scheduler.queuedPosts(), 2u);
    scheduler.advance(0.1);
    // A post made by a timer runs before the next timer, even when that timer is due at the same
    // moment.
    EXPECT_EQ(ran,
              (std::vector<std::string>{"post 1", "post 2", "post 3", "timer", "posted by timer", "second timer"}));
    EXPECT_FALSE(scheduler.runPending());
}

TEST(TestScheduler, WorkerResultsHopBackThroughPosts) {
    TestScheduler scheduler;
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> results; // touched on the test thread only
    std::atomic<bool> wrongThread{false};
    for (int index = 0; index < 8; ++index) {
        // The index is captured by value because the loop moves on while the worker runs; the flag
        // is atomic because several threads may set it.
        scheduler.runDetached([&scheduler, &results, &wrongThread, mainThread, index] {
            if (std::this_thread::get_id() == mainThread) wrongThread = true;
            for (int part = 0; part < 3; ++part) {
                scheduler.post([&results, &wrongThread, mainThread, index] {
                    if (std::this_thread::get_id() != mainThread) wrongThread = true;
                    results.push_back(index);
                });
            }
        });
    }
    // 8 workers times 3 posts gives 24 results. Reading the size needs no lock, since the posts
    // that fill the vector run on this same thread.
    EXPECT_TRUE(scheduler.drainUntil([&] { return results.size() == 24; }));
    // The last post can run before its worker has returned, so the worker count is certain to be
    // zero only after settling.
    EXPECT_TRUE(scheduler.settle());
    EXPECT_EQ(scheduler.runningWorkers(), 0);
    EXPECT_FALSE(wrongThread);

    // A predicate that never holds gives up after the real-time limit.
    EXPECT_FALSE(scheduler.drainUntil([] { return false; }, 0.02));
}

TEST(TestScheduler, SettleWaitsForSlowWorkers) {
    TestScheduler scheduler;
    bool published = false;
    scheduler.runDetached([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        scheduler.post([&] { published = true; });
    });
    // Settling has to wait for the worker and then also run the post it made; stopping at either
    // point would leave published false.
    EXPECT_TRUE(scheduler.settle());
    EXPECT_TRUE(published);

    scheduler.setRunsDetachedInline(true);
    std::thread::id ranOn;
    // In inline mode the work is finished when the call returns, so ranOn can be read at once
    // without settling.
    scheduler.runDetached([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A test that moves the clock while workers run must tell a worker sleeping on the clock (which
// only the clock wakes) from one still busy (which the clock must not run ahead of).
TEST(TestScheduler, TellsWorkersSleepingOnTheClockFromBusyOnes) {
    TestScheduler scheduler;
    std::atomic<bool> release = false;
    std::atomic<bool> woke = false;
    scheduler.runDetached([&] {
        std::mutex mutex;
        std::condition_variable wake;
        bool fired = false;
        scheduler.post([&] {
            scheduler.after(1.8, [&] {
                std::lock_guard lock(mutex);
                fired = true;
                // Notifying while the lock is held matters: the mutex and condition variable live
                // on the worker's stack, and the worker cannot leave its wait and destroy them
                // until this callback lets go of the lock.
                wake.notify_all();
            });
        });
        std::unique_lock lock(mutex);
        // The predicate covers a timer that fires before the wait begins, as well as spurious
        // wake-ups.
        wake.wait(lock, [&] { return fired; });
        woke = true;
    });
    scheduler.runDetached([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // One pending timer means the first worker's post has run, so its wake-up is now on the clock.
    // The second worker is still looping on release.
    ASSERT_TRUE(scheduler.drainUntil([&] { return scheduler.pendingTimers() == 1; }));
    EXPECT_EQ(scheduler.runningWorkers(), 2);
    EXPECT_EQ(scheduler.workersWaitingOnClock(), 1);

    release = true;
    ASSERT_TRUE(scheduler.drainUntil([&] { return scheduler.runningWorkers() == 1; }));
    EXPECT_EQ(scheduler.workersWaitingOnClock(), 1);
    // Passes the 1.8 s due time and fires the wake-up. The worker then finishes in real time,
    // which is why settling follows before woke is checked.
    scheduler.advance(2);
    EXPECT_TRUE(scheduler.settle());
    EXPECT_TRUE(woke);
    EXPECT_EQ(scheduler.workersWaitingOnClock(), 0);
}

TEST(TestScheduler, WallClockFollowsTheMonotonicClockAndCanBeShifted) {
    // The second argument is the wall time at the start, so 5 s later it reads 1,000,005. The
    // shift of 36,000 moves the wall clock alone; now() stays at 15.
    TestScheduler scheduler(10, 1'000'000);
    scheduler.advance(5);
    EXPECT_DOUBLE_EQ(scheduler.secondsSince1970(), 1'000'005);
    scheduler.shiftWallClock(36'000);
    EXPECT_DOUBLE_EQ(scheduler.secondsSince1970(), 1'036'005);
    EXPECT_DOUBLE_EQ(scheduler.now(), 15);
}

TEST(TaskScope, DropsCallbacksOnceTheOwnerIsGoneOrCancelled) {
    TestScheduler scheduler;
    int ran = 0;
    // Declared outside the block so that it outlives the scope it was taken from and can be called
    // afterwards.
    std::optional<TaskScope::Poster> poster;
    {
        TaskScope scope(scheduler);
        scope.after(1, [&] { ++ran; });
        scope.every(0.5, [&] { return ++ran < 100; });
        scope.post([&] { ++ran; });
        poster = scope.poster();
    }
    (*poster)([&] { ++ran; }); // a worker posting after its owner died
    // Long enough for the 1 s timer and several 0.5 s steps, had they survived their scope.
    scheduler.advance(3);
    EXPECT_EQ(ran, 0);

    TaskScope scope(scheduler);
    scope.after(1, [&] { ran += 1; });
    scope.cancelAll();
    scope.after(1, [&] { ran += 10; }); // scheduled after the cancel: runs
    TaskScope::Poster later = scope.poster();
    scheduler.runDetached([later, &ran] { later([&ran] { ran += 100; }); });
    EXPECT_TRUE(scheduler.settle());
    scheduler.advance(1);
    // 10 from the timer scheduled after the cancel plus 100 from the poster taken after it. The
    // cancelled timer would have made it 111.
    EXPECT_EQ(ran, 110);
}

TEST(MainScheduler, ForwardsToTheInstalledSchedulerWhileTheOverrideLives) {
    Scheduler& main = Scheduler::main();
    {
        TestScheduler scheduler(42);
        // Declared after the scheduler, so it is destroyed first and the main scheduler never
        // forwards to one that is already gone.
        MainSchedulerOverride install(scheduler);
        EXPECT_DOUBLE_EQ(main.now(), 42);
        bool ran = false;
        main.after(1, [&] { ran = true; });
        main.post([] {});
        EXPECT_EQ(scheduler.pendingTimers(), 1u);
        EXPECT_EQ(scheduler.queuedPosts(), 1u);
        scheduler.advance(1);
        EXPECT_TRUE(ran);
    }
    // The live clock again: monotonic seconds, nowhere near the test's 42.
    double first = main.now();
    EXPECT_LE(first, main.now());
    EXPECT_GT(main.secondsSince1970(), 1.6e9);
}

TEST(LiveScheduler, FiresTimersAndPostsOnTheApplicationThread) {
    int argc = 1;
    // Qt keeps using argc and argv for as long as the application object lives, so they are locals
    // declared before it.
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Scheduler& live = Scheduler::main();
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> ran;
    bool wrongThread = false;
    auto note = [&](std::string what) {
        if (std::this_thread::get_id() != mainThread) wrongThread = true;
        ran.push_back(std::move(what));
    };

    double start = live.now();
    live.after(0.02, [&] { note("after"); });
    TimerHandle cancelled = live.after(0.01, [&] { note("cancelled"); });
    cancelled.cancel();
    live.after(std::numeric_limits<double>::infinity(), [&] { note("never"); }).cancel();
    int steps = 0;
    live.every(0.005, [&] {
        note("step");
        return ++steps < 3;
    });
    // The worker captures locals by reference. They stay valid because the normal quit below waits
    // until both of its callbacks have run.
    live.runDetached(
        [&] {
            live.post([&] { note("posted"); });
            // A timer started from a worker thread runs on the main thread too.
            live.after(0.001, [&] { note("worker timer"); });
        },
        TaskPriority::userInitiated);
    // Quit once everything expected has run (a worker thread may start late on a loaded machine)
    // and the cancelled timer's moment is well past.
    auto count = [&](const char* what) { return std::count(ran.begin(), ran.end(), what); };
    live.every(0.01, [&] {
        // Exact counts are required: a callback that ran twice would keep this false, and only the
        // safety net would end the loop.
        bool all = count("step") == 3 && count("after") == 1 && count("posted") == 1 && count("worker timer") == 1;
        if (all && live.now() - start >= 0.06) {
            app.quit();
            return false;
        }
        return true;
    });
    // Turns a missing callback into failed counts below instead of a test that hangs.
    QTimer::singleShot(20000, &app, [&] { app.quit(); }); // a safety net, never reached when all is well
    app.exec();

    EXPECT_FALSE(wrongThread);
    EXPECT_GE(live.now() - start, 0.06);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "step"), 3);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "after"), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "posted"), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "worker timer"), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "cancelled"), 0);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "never"), 0);
}
