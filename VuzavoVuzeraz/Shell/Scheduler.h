#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace vuzavo {

// A pending one-shot or repeating callback. Copies share the same timer; cancelling is safe from
// any thread and at any time, also after the callback ran or its scheduler is gone. Dropping a
// handle does not cancel the timer.
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel() const {
        if (state_) state_->cancelled = true;
    }
    // Neither cancelled nor finished (a repeating timer is active until it stops).
    bool isActive() const { return state_ && !state_->cancelled && !state_->finished; }

    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
    };
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

enum class TaskPriority {
    utility,       // measuring and other background work the user does not wait on
    userInitiated, // work the user asked for and watches
};

// The clock and timers of the main (model) thread. Models take one by reference so that tests
// drive every delay with a TestScheduler instead of sleeping. A model typically keeps a TaskScope
// over it, so nothing it scheduled outlives it:
//
//     for (std::size_t i = 0; i < ids.size(); ++i) {
//         tasks_.after(0.14 * i, [this, id = ids[i]] {
//             tasks_.scheduler().runDetached([post = tasks_.poster(), this, id] { // keeps no model state
//                 auto bytes = measure(id);                      // worker thread, a free function
//                 post([this, id, bytes] { apply(id, bytes); }); // back on the main thread
//             });
//         });
//     }
//     tasks_.every(0.07, [this] { return !paceDone(); });
//
// - `now()` and `after()` are on the monotonic clock; `after()` and `every()` are called on the
//   main thread and run their callbacks there.
// - `post()` may be called from any thread; the callback runs on the main thread, in posting order.
// - `runDetached()` runs blocking work on a worker thread; it hops back with `post()`.
class Scheduler {
public:
    using Callback = std::function<void()>;

    virtual ~Scheduler() = default;

    // Monotonic seconds from an arbitrary origin.
    virtual double now() const = 0;
    // Wall-clock seconds since 1970, for dates that are stored between launches.
    virtual double secondsSince1970() const = 0;
    // Queues the callback onto the main thread. Thread-safe.
    virtual void post(Callback callback) = 0;
    // Runs blocking work on a worker thread. Thread-safe.
    virtual void runDetached(Callback work, TaskPriority priority = TaskPriority::utility) = 0;

    // Runs the callback once, on the main thread, `seconds` from now (negative or NaN counts as 0;
    // callbacks due at the same moment run in the order they were scheduled).
    TimerHandle after(double seconds, Callback callback);
    // Calls `step` every `seconds` (first call one interval from now; at least a millisecond)
    // until it returns false or the handle is cancelled, like a task that sleeps in a loop.
    TimerHandle every(double seconds, std::function<bool()> step);

    // The process-wide scheduler of the main thread: the live one, or the scheduler a test has
    // installed with MainSchedulerOverride. The returned object forwards each call to whichever is
    // current at that moment, so long-lived objects may keep the reference.
    static Scheduler& main();

protected:
    // Runs `callback` on the main thread `seconds` from now unless `state` is cancelled by then.
    // `seconds` is finite and not negative.
    virtual void schedule(double seconds, Callback callback, std::shared_ptr<TimerHandle::State> state) = 0;
    friend class MainScheduler;
};

// While an instance lives, Scheduler::main() forwards to the given scheduler (tests only).
// Instances do not nest.
class MainSchedulerOverride {
public:
    explicit MainSchedulerOverride(Scheduler& scheduler);
    ~MainSchedulerOverride();
    MainSchedulerOverride(const MainSchedulerOverride&) = delete;
    MainSchedulerOverride& operator=(const MainSchedulerOverride&) = delete;
};

// Ties callbacks to the lifetime of their owner: callbacks scheduled through a scope do nothing
// once the scope is destroyed or cancelled, so a model may capture `this` in them and be destroyed
// with timers pending or worker results still on their way. Use it on the main thread; `post()`
// is also safe from worker threads.
class TaskScope {
public:
    explicit TaskScope(Scheduler& scheduler);
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    Scheduler& scheduler() const { return scheduler_; }
    double now() const { return scheduler_.now(); }

    TimerHandle after(double seconds, Scheduler::Callback callback);
    TimerHandle every(double seconds, std::function<bool()> step);
    void post(Scheduler::Callback callback);

    // Drops every callback scheduled so far; later ones run normally.
    void cancelAll();

    // A copyable way to post through the scope from a worker thread; it stays safe to call after
    // the scope is gone (the callback is then dropped).
    struct Token {
        std::atomic<bool> alive{true};
        std::atomic<unsigned long long> generation{0};
    };
    class Poster {
    public:
        void operator()(Scheduler::Callback callback) const;

    private:
        friend class TaskScope;
        Poster(Scheduler& scheduler, std::shared_ptr<Token> token) : scheduler_(&scheduler), token_(std::move(token)) {}
        Scheduler* scheduler_;
        std::shared_ptr<Token> token_;
    };
    Poster poster() const { return Poster(scheduler_, token_); }

private:
    static Scheduler::Callback guarded(const std::shared_ptr<Token>& token, Scheduler::Callback callback);

    Scheduler& scheduler_;
    std::shared_ptr<Token> token_;
};

} // namespace vuzavo
