#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace daziru::platform {

// The error a long job ends with when it was asked to stop.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

inline void throwIfStopRequested(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// A long job running on its own thread, read as a stream of events. The producer receives a stop
// token and an emit function that may be called from any thread; events are buffered without
// bound, so emitting never blocks. When the producer returns the stream ends normally; when it
// throws, the stream ends with that error. Stopping the stream, or dropping it, asks the job to
// stop through its token; dropping also waits for the job's thread to end.
template <class Event>
class EventStream {
public:
    using Emit = std::function<void(Event)>;

    template <class Producer>
    explicit EventStream(Producer producer) : state_(std::make_shared<State>()) {
        thread_ = std::jthread([state = state_, producer = std::move(producer)](std::stop_token stop) mutable {
            std::exception_ptr error;
            try {
                Emit send = [state](Event event) { state->push(std::move(event)); };
                producer(stop, send);
            } catch (...) {
                error = std::current_exception();
            }
            state->close(error);
        });
    }

    EventStream(EventStream&&) noexcept = default;
    EventStream& operator=(EventStream&&) noexcept = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    ~EventStream() = default; // the jthread asks the job to stop and joins it

    // The next event, waiting for it; nothing once the stream has ended normally. At the end of a
    // stream whose job failed, the job's error is thrown (on every further call too).
    std::optional<Event> next() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->events.empty() || state_->closed; });
        return state_->take(lock);
    }

    // The next event if one is buffered; nothing while the job is still running or once the
    // stream has ended (ended() tells which). Throws the job's error at the end like next().
    std::optional<Event> tryNext() {
        std::unique_lock lock(state_->mutex);
        return state_->take(lock);
    }

    // True once the job has ended and every buffered event has been read.
    bool ended() const {
        std::lock_guard lock(state_->mutex);
        return state_->closed && state_->events.empty();
    }

    // Asks the job to stop; events already emitted stay readable, and the stream then ends as
    // the job does (normally a cancellation error).
    void stop() { thread_.request_stop(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Event> events;
        bool closed = false;
        std::exception_ptr error;

        void push(Event event) {
            {
                std::lock_guard lock(mutex);
                if (closed) return;
                events.push_back(std::move(event));
            }
            ready.notify_one();
        }
        void close(std::exception_ptr failure) {
            {
                std::lock_guard lock(mutex);
                closed = true;
                error = std::move(failure);
            }
            ready.notify_all();
        }
        std::optional<Event> take(std::unique_lock<std::mutex>&) {
            if (!events.empty()) {
                Event event = std::move(events.front());
                events.pop_front();
                return event;
            }
            if (closed && error) std::rethrow_exception(error);
            return std::nullopt;
        }
    };

    std::shared_ptr<State> state_;
    std::jthread thread_; // declared last: joined before the state reference is dropped
};

} // namespace daziru::platform
