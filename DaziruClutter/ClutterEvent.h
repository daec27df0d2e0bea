#pragma once

#include "DaziruPlatform/EventStream.h"

#include <functional>
#include <stop_token>
#include <utility>
#include <variant>

namespace daziru::clutter {

// One event of a long clutter job: progress snapshots, then one finished event with the result.
template <class Progress, class Result>
struct ClutterEvent {
    std::variant<Progress, Result> value;

    static ClutterEvent progress(Progress snapshot) {
        return ClutterEvent{std::variant<Progress, Result>(std::in_place_index<0>, std::move(snapshot))};
    }
    static ClutterEvent finished(Result result) {
        return ClutterEvent{std::variant<Progress, Result>(std::in_place_index<1>, std::move(result))};
    }

    bool isFinished() const { return value.index() == 1; }
    const Progress* progressValue() const { return value.index() == 0 ? &std::get<0>(value) : nullptr; }
    const Result* result() const { return value.index() == 1 ? &std::get<1>(value) : nullptr; }
    Result* result() { return value.index() == 1 ? &std::get<1>(value) : nullptr; }
};

template <class Progress, class Result>
using ClutterEventStream = platform::EventStream<ClutterEvent<Progress, Result>>;

// Runs operation(stop, emit) on the stream's own thread: each emit becomes a progress event, the
// returned result one finished event. An error (cancellation included) ends the stream with that
// error and no finished event; stopping or dropping the stream stops the job.
template <class Progress, class Result, class Operation>
ClutterEventStream<Progress, Result> makeEventStream(Operation operation) {
    using Event = ClutterEvent<Progress, Result>;
    return ClutterEventStream<Progress, Result>(
        [operation = std::move(operation)](std::stop_token stop, const std::function<void(Event)>& send) mutable {
            std::function<void(const Progress&)> progress = [&send](const Progress& snapshot) {
                send(Event::progress(snapshot));
            };
            Result result = operation(stop, progress);
            send(Event::finished(std::move(result)));
        });
}

} // namespace daziru::clutter
