#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include "DaziruPlatform/AccessTimes.h"
#include "VuzavoVuzeraz/Shell/LooseTimer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>

namespace vuzavo {

namespace {

double sanitised(double seconds) {
    if (!(seconds > 0)) return 0; // negative and NaN
    return seconds;
}

// Qt hands a queued call or a pool task over through locks of its own, which the thread sanitizer
// cannot see (Qt is not built with it). Under the sanitizer the callback is wrapped to say what
// that hand-off guarantees: what the poster did before handing over happens before the call runs.
// Without it every value a worker passes to the main thread reads as a race. (tests/tsan.supp
// covers the slot object Qt builds inside invokeMethod.) Clang says it builds with the sanitizer
// only through __has_feature; GCC through __SANITIZE_THREAD__.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DAZIRU_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(DAZIRU_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
char handOffToken;

Scheduler::Callback handedOver(Scheduler::Callback callback) {
    Scheduler::Callback wrapped = [callback = std::move(callback)] {
        __tsan_acquire(&handOffToken);
        callback();
    };
    __tsan_release(&handOffToken);
    return wrapped;
}
#else
Scheduler::Callback handedOver(Scheduler::Callback callback) { return callback; }
#endif

// Timers and posts of the running application: Qt timers and queued calls on an object that lives
// in the QCoreApplication's thread; blocking work on the global thread pool.
class LiveScheduler final : public Scheduler {
public:
    LiveScheduler() {
        // A worker that waits for a scan's access dates lends its place in the pool meanwhile, so
        // the work that ends the wait always finds a thread.
        daziru::platform::aroundAccessTimeWaits([] { QThreadPool::globalInstance()->releaseThread(); },
                                                [] { QThreadPool::globalInstance()->reserveThread(); });
    }

    double now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    double secondsSince1970() const override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }

    void post(Callback callback) override {
        QMetaObject::invokeMethod(context(), handedOver(std::move(callback)), Qt::QueuedConnection);
    }

    void runDetached(Callback work, TaskPriority priority) override {
        QThreadPool::globalInstance()->start(handedOver(std::move(work)),
                                             priority == TaskPriority::userInitiated ? 1 : 0);
    }

protected:
    void schedule(double seconds, Callback callback, std::shared_ptr<TimerHandle::State> state) override {
        double milliseconds = std::ceil(seconds * 1000);
        int interval = milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
        QObject* target = context();
        auto start = [target, interval, callback = std::move(callback), state = std::move(state)]() mutable {
            QTimer::singleShot(interval, Qt::PreciseTimer, target, [callback = std::move(callback), state] {
                if (!state->cancelled) callback();
            });
        };
        if (QThread::currentThread() == target->thread()) {
            start();
        } else {
            QMetaObject::invokeMethod(target, handedOver(std::move(start)), Qt::QueuedConnection);
        }
    }

public:
    // A repeating Qt coarse timer (called on the main thread): it may move each firing by 5 % of
    // the interval to join other wake-ups.
    TimerHandle repeatCoarsely(double seconds, std::function<bool()> step) {
        auto state = std::make_shared<TimerHandle::State>();
        double milliseconds = std::ceil(std::max(seconds, 0.001) * 1000);
        auto* timer = new QTimer(context());
        timer->setTimerType(Qt::CoarseTimer);
        timer->setInterval(milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, state, step = std::move(step)] {
            if (state->cancelled || !step()) {
                state->finished = true;
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
        return TimerHandle(state);
    }

private:
    // Lives in the application's main thread; created on first use.
    static QObject* context() {
        static QObject* object = [] {
            auto* made = new QObject;
            if (auto* app = QCoreApplication::instance()) made->moveToThread(app->thread());
            return made;
        }();
        return object;
    }
};

} // namespace

// Forwards to the installed test scheduler or the live one.
class MainScheduler final : public Scheduler {
public:
    double now() const override { return current().now(); }
    double secondsSince1970() const override { return current().secondsSince1970(); }
    void post(Callback callback) override { current().post(std::move(callback)); }
    void runDetached(Callback work, TaskPriority priority) override {
        current().runDetached(std::move(work), priority);
    }

    void install(Scheduler* scheduler) { override_.store(scheduler); }
    // The live scheduler, unless a test has installed its own.
    LiveScheduler* live() { return override_.load() ? nullptr : dynamic_cast<LiveScheduler*>(&current()); }

protected:
    void schedule(double seconds, Callback callback, std::shared_ptr<TimerHandle::State> state) override {
        current().schedule(seconds, std::move(callback), std::move(state));
    }

private:
    Scheduler& current() const {
        if (Scheduler* installed = override_.load()) return *installed;
        static auto* live = new LiveScheduler;
        return *live;
    }

    std::atomic<Scheduler*> override_{nullptr};
};

namespace {

MainScheduler& mainScheduler() {
    static auto* scheduler = new MainScheduler;
    return *scheduler;
}

// One repeating timer: re-arms itself with the same handle state after every step.
struct Repeater : std::enable_shared_from_this<Repeater> {
    Repeater(Scheduler& scheduler, double interval, std::function<bool()> step,
             std::shared_ptr<TimerHandle::State> state)
        : scheduler(scheduler), interval(interval), step(std::move(step)), state(std::move(state)) {}

    Scheduler& scheduler;
    double interval;
    std::function<bool()> step;
    std::shared_ptr<TimerHandle::State> state;
};

} // namespace

Scheduler& Scheduler::main() { return mainScheduler(); }

TimerHandle everyLoosely(Scheduler& scheduler, double seconds, double tolerance, std::function<bool()> step) {
    if (auto* main = dynamic_cast<MainScheduler*>(&scheduler); main && tolerance >= 0.05 * seconds) {
        if (LiveScheduler* live = main->live()) return live->repeatCoarsely(seconds, std::move(step));
    }
    return scheduler.every(seconds, std::move(step));
}

TimerHandle Scheduler::after(double seconds, Callback callback) {
    auto state = std::make_shared<TimerHandle::State>();
    schedule(
        sanitised(seconds),
        [callback = std::move(callback), state] {
            state->finished = true;
            callback();
        },
        state);
    return TimerHandle(state);
}

TimerHandle Scheduler::every(double seconds, std::function<bool()> step) {
    auto state = std::make_shared<TimerHandle::State>();
    // A repeat without an interval would never let the clock move on.
    auto repeater = std::make_shared<Repeater>(*this, std::max(sanitised(seconds), 0.001), std::move(step), state);
    // The callback holds the repeater only while it is scheduled, so no cycle outlives the timer.
    struct Arm {
        static void run(const std::shared_ptr<Repeater>& repeater) {
            repeater->scheduler.schedule(
                repeater->interval,
                [repeater] {
                    if (!repeater->step()) {
                        repeater->state->finished = true;
                        return;
                    }
                    if (!repeater->state->cancelled) run(repeater);
                },
                repeater->state);
        }
    };
    Arm::run(repeater);
    return TimerHandle(state);
}

MainSchedulerOverride::MainSchedulerOverride(Scheduler& scheduler) { mainScheduler().install(&scheduler); }
MainSchedulerOverride::~MainSchedulerOverride() { mainScheduler().install(nullptr); }

TaskScope::TaskScope(Scheduler& scheduler) : scheduler_(scheduler), token_(std::make_shared<Token>()) {}

TaskScope::~TaskScope() { token_->alive = false; }

Scheduler::Callback TaskScope::guarded(const std::shared_ptr<Token>& token, Scheduler::Callback callback) {
    return [token, generation = token->generation.load(), callback = std::move(callback)] {
        if (token->alive && token->generation == generation) callback();
    };
}

TimerHandle TaskScope::after(double seconds, Scheduler::Callback callback) {
    return scheduler_.after(seconds, guarded(token_, std::move(callback)));
}

TimerHandle TaskScope::every(double seconds, std::function<bool()> step) {
    return scheduler_.every(seconds, [token = token_, generation = token_->generation.load(), step = std::move(step)] {
        if (!token->alive || token->generation != generation) return false;
        return step();
    });
}

void TaskScope::post(Scheduler::Callback callback) { scheduler_.post(guarded(token_, std::move(callback))); }

void TaskScope::cancelAll() { ++token_->generation; }

void TaskScope::Poster::operator()(Scheduler::Callback callback) const {
    scheduler_->post(guarded(token_, std::move(callback)));
}

} // namespace vuzavo
