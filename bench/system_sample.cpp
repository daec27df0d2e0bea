// One detailed monitor snapshot of this machine (every process's ticks, names of the busy ones)
// beside top doing the same job, both as whole processes pinned to one CPU and measured in
// processor time, taking turns (bench/whole_process.h); then what sampling once a second costs.
// Extra sleeping processes are started so the walk has work. A snapshot as a whole process is
// what `top -b -n 1` does: one reading as the baseline, 150 ms, and the reading that measures.
// Starting a process costs more than the snapshot on some machines, so each further snapshot is
// compared too: a process taking 11 snapshots 100 ms apart beside `top -b -n 11 -d 0.1`, less
// the first of each (the median of the 11-snapshot runs less the median of the one-snapshot
// runs, divided by 10, on both sides).
// The sampler needs no Qt, so this program is built from its source without the application's
// library: the process pays only for what the monitor pays per snapshot.
//
//   system_sample [extra processes (default 500)] [pairs (default 15)] [steady seconds (default 20)]
//   system_sample --once          one snapshot as described, then exit (what the pairs run)
//   system_sample --snapshots N   the baseline, then N snapshots 100 ms apart, then exit
//
// Prints the median processor time of each side, the median of the pair ratios, the cost of a
// further snapshot on each side with their ratio, and the steady cost in percent of one core.

#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "bench/whole_process.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double selfCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--once") {
        vuzavo::SystemSampler sampler;
        sampler.sample(true, true); // the baseline
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        auto snapshot = sampler.sample(true, true);
        return snapshot.cpu.cores.empty() ? 1 : 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--snapshots") {
        vuzavo::SystemSampler sampler;
        sampler.sample(true, true); // the baseline
        bool taken = true;
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            taken = !sampler.sample(true, true).cpu.cores.empty() && taken;
        }
        return taken ? 0 : 1;
    }
    int extra = argc > 1 ? std::atoi(argv[1]) : 500;
    int pairs = argc > 2 ? std::atoi(argv[2]) : 15;
    int steadySeconds = argc > 3 ? std::atoi(argv[3]) : 20;

    vuzavo::bench::Sleepers sleepers(extra);
    int cpu = vuzavo::bench::lastAllowedCpu();
    double load = vuzavo::bench::loadAverage();
    auto top = vuzavo::bench::comparePairs({vuzavo::bench::selfPath(), "--once"}, {"/usr/bin/top", "-b", "-n", "1"},
                                           pairs, cpu);
    // Eleven snapshots take over a second on each side: fewer pairs.
    int longPairs = std::max(3, pairs / 2);
    auto eleven = vuzavo::bench::comparePairs({vuzavo::bench::selfPath(), "--snapshots", "10"},
                                              {"/usr/bin/top", "-b", "-n", "11", "-d", "0.1"}, longPairs, cpu);
    double oursFurther = (eleven.ours - top.ours) / 10, topFurther = (eleven.theirs - top.theirs) / 10;

    // Once a second, as the monitor does while its window is open.
    vuzavo::SystemSampler sampler;
    sampler.sample(true, true); // the baseline
    double cpuStart = selfCpu();
    auto wallStart = Clock::now();
    for (int s = 0; s < steadySeconds; ++s) {
        std::this_thread::sleep_until(wallStart + std::chrono::seconds(s + 1));
        sampler.sample(true, true);
    }
    double steady = (selfCpu() - cpuStart) / since(wallStart) * 100;

    std::printf("one detailed snapshot as a whole process, %d extra sleeping processes, %d alternating pairs on CPU "
                "%d, processor time (load %.2f)\n",
                extra, pairs, cpu, load);
    std::printf("%-34s %9.2f ms  (%.2f x top, median of the pair ratios)\n", "system_sample --once", top.ours * 1000,
                top.ratio);
    std::printf("%-34s %9.2f ms\n", "top -b -n 1", top.theirs * 1000);
    std::printf("each further snapshot, from %d alternating pairs of 11 snapshots 100 ms apart:\n", longPairs);
    std::printf("%-34s %9.2f ms  (%.2f x top)\n", "system_sample --snapshots 10", oursFurther * 1000,
                topFurther > 0 ? oursFurther / topFurther : 0.0);
    std::printf("%-34s %9.2f ms\n", "top -b -n 11 -d 0.1", topFurther * 1000);
    std::printf("%-34s %9.3f %% of one core (%d s)\n", "sampling once a second", steady, steadySeconds);
    return 0;
}
