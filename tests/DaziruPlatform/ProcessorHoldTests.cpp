#include "DaziruPlatform/ProcessorHold.h"
#include "DaziruPlatform/Processors.h"

#include <sched.h>

#include <atomic>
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
}
