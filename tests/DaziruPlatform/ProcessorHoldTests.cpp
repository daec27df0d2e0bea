#include "DaziruPlatform/ProcessorHold.h"
#include "DaziruPlatform/Processors.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

using daziru::platform::allowedProcessors;
using daziru::platform::ProcessorHold;

TEST(ProcessorHold, HoldsNoProcessorTwiceAndGivesTheSetBack) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
    const std::string before = allowedProcessors();
    if (CPU_COUNT(&all) < 2) {
        ProcessorHold hold;
        EXPECT_FALSE(hold.take()) << "one processor needs no hold";
        EXPECT_EQ(allowedProcessors(), before);
        return;
    }
    // As many holds as processors, each on a thread of its own: all different; one more finds
    // none free. The holds end on this thread, and each thread gets its set back.
    const int count = CPU_COUNT(&all);
    std::vector<ProcessorHold> holds(static_cast<std::size_t>(count) + 1);
    std::vector<std::string> heldSets(holds.size());
    std::vector<std::string> afterSets(holds.size());
    std::vector<int> taken(holds.size(), -1);
    std::vector<std::thread> threads;
    std::atomic<int> released{0};
    std::atomic<int> holding{0};
    for (std::size_t i = 0; i < holds.size(); ++i) {
        threads.emplace_back([&, i] {
            // One at a time, so the last one finds every processor held.
            while (holding.load() != static_cast<int>(i)) std::this_thread::yield();
            taken[i] = holds[i].take() ? holds[i].processor() : -1;
            heldSets[i] = allowedProcessors();
            holding.fetch_add(1);
            while (released.load() == 0) std::this_thread::yield();
            afterSets[i] = allowedProcessors();
        });
    }
    while (holding.load() != static_cast<int>(holds.size())) std::this_thread::yield();
    std::set<int> distinct;
    for (int i = 0; i < count; ++i) {
        ASSERT_GE(taken[static_cast<std::size_t>(i)], 0) << i;
        EXPECT_TRUE(CPU_ISSET(taken[static_cast<std::size_t>(i)], &all));
        EXPECT_EQ(heldSets[static_cast<std::size_t>(i)], std::to_string(taken[static_cast<std::size_t>(i)]));
        distinct.insert(taken[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(taken.back(), -1);
    EXPECT_EQ(heldSets.back(), before);
    for (ProcessorHold& hold : holds) hold.release();
    released.store(1);
    for (std::thread& thread : threads) thread.join();
    for (const std::string& set : afterSets) EXPECT_EQ(set, before);

    // A helper started by a held thread inherits its one processor until it widens.
    ProcessorHold hold;
    ASSERT_TRUE(hold.take());
    std::string inherited, widened;
    std::thread([&] {
        inherited = allowedProcessors();
        hold.widen();
        widened = allowedProcessors();
    }).join();
    EXPECT_EQ(inherited, std::to_string(hold.processor()));
    EXPECT_EQ(widened, before);
    hold.release();
    EXPECT_EQ(allowedProcessors(), before);

    // A processor asked for is taken when free, wherever the thread runs; one held is not.
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) last = cpu;
    }
    ProcessorHold asked;
    ASSERT_TRUE(asked.take(last));
    EXPECT_EQ(asked.processor(), last);
    EXPECT_EQ(allowedProcessors(), std::to_string(last));
    std::thread([&] {
        ::sched_setaffinity(0, sizeof(all), &all); // not the one it inherited
        ProcessorHold other;
        ASSERT_TRUE(other.take(last));
        EXPECT_NE(other.processor(), last);
    }).join();
    asked.release();
    EXPECT_EQ(allowedProcessors(), before);
}

// Someone else (a user confining the whole application while it scans) gives the held thread, or
// a helper it started, another set: the hold ends without undoing that.
TEST(ProcessorHold, LeavesASetSomeoneElseGaveAlone) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor needs no hold";
    const std::string before = allowedProcessors();
    // Every processor but the held one, and one other processor alone.
    auto others = [&](int held, bool one) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &all) || cpu == held) continue;
            CPU_SET(cpu, &set);
            if (one) break;
        }
        return set;
    };
    for (bool one : {false, true}) {
        for (bool helper : {false, true}) {
            SCOPED_TRACE(std::string(one ? "one other processor" : "all other processors") +
                         (helper ? ", on a helper" : ", on the held thread"));
            std::string given, after;
            std::thread([&] {
                ProcessorHold hold;
                ASSERT_TRUE(hold.take());
                const cpu_set_t set = others(hold.processor(), one);
                auto confine = [&] {
                    ASSERT_EQ(::sched_setaffinity(0, sizeof(set), &set), 0);
                    given = allowedProcessors();
                };
                if (helper) {
                    std::thread([&] {
                        confine();
                        hold.widen();
                        after = allowedProcessors();
                    }).join();
                    EXPECT_EQ(allowedProcessors(), std::to_string(hold.processor()));
                } else {
                    confine();
                    hold.release();
                    after = allowedProcessors();
                }
            }).join();
            EXPECT_NE(given, before);
            EXPECT_EQ(after, given);
        }
    }
    EXPECT_EQ(allowedProcessors(), before);
}

// Two busy threads come to the held processor: the held thread then waits to run longer than it
// runs, which the hold tells; a hold's first look covers the time since it began.
TEST(ProcessorHold, TellsWhenOthersKeepItsProcessorBusy) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor needs no hold";
    ProcessorHold unheld;
    EXPECT_FALSE(unheld.contended());

    ProcessorHold hold;
    ASSERT_TRUE(hold.take());
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i) {
        busy.emplace_back([&, processor = hold.processor()] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processor, &one);
            ::sched_setaffinity(0, sizeof(one), &one);
            while (!stop.load(std::memory_order_relaxed)) {}
        });
    }
    // Work of the held thread's own, in turns of a millisecond, for about 60 ms of the clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < end) {
        const auto turn = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < turn) {}
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const bool contended = hold.contended();
    stop.store(true);
    for (std::thread& thread : busy) thread.join();
    hold.release();
    EXPECT_TRUE(contended);
    EXPECT_FALSE(hold.contended()) << "no longer held";
}
