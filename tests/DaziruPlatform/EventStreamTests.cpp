/*
 * Exercises a stream whose job runs beside the reader, pushing events through emit while the test
 * pulls them with next, which waits for one. Events sent before the job ended come out first;
 * after them a normal return reads as an empty optional, and an exception is thrown to the reader.
 */
#include "DaziruPlatform/EventStream.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using daziru::platform::CancellationError;
using daziru::platform::EventStream;

TEST(EventStream, DeliversEventsInOrderFromAnyThreadThenEnds) {
    EventStream<int> stream([](std::stop_token, const EventStream<int>::Emit& emit) {
        emit(1);
        std::thread other([&] { emit(2); });
        // Joining before the next emit fixes the order 1, 2, 3 although two threads send.
        other.join();
        emit(3);
    });
    std::vector<int> seen;
    while (auto event = stream.next()) seen.push_back(*event);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(stream.ended());
    EXPECT_FALSE(stream.next().has_value());
}

TEST(EventStream, ProducerErrorEndsTheStreamAfterItsEvents) {
    EventStream<int> stream([](std::stop_token, const EventStream<int>::Emit& emit) {
        emit(7);
        throw std::runtime_error("disk on fire");
    });
    EXPECT_EQ(stream.next(), 7);
    EXPECT_THROW(stream.next(), std::runtime_error);
    // The error stays with the stream, so a second read throws again instead of reporting a plain
    // end.
    EXPECT_THROW(stream.tryNext(), std::runtime_error);
}

TEST(EventStream, StoppingCancelsTheJob) {
    std::atomic<bool> sawStop{false};
    EventStream<int> stream([&](std::stop_token stop, const EventStream<int>::Emit& emit) {
        for (int i = 0;; ++i) {
            if (stop.stop_requested()) {
                sawStop = true;
                throw CancellationError();
            }
            emit(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(stream.next(), 0);
    stream.stop();
    // Events sent before the job noticed the stop may still be queued, so they are drained until
    // its CancellationError arrives.
    EXPECT_THROW(
        {
            while (stream.next()) {}
        },
        CancellationError);
    EXPECT_TRUE(sawStop);
}

TEST(EventStream, DroppingTheStreamStopsAndWaitsForTheJob) {
    // Declared outside the block because the job writes to it by reference and it is read after
    // the stream is gone.
    std::atomic<bool> finished{false};
    {
        EventStream<int> stream([&](std::stop_token stop, const EventStream<int>::Emit&) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}
