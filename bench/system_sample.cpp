// One detailed monitor snapshot of this machine (every process's ticks, names of the busy ones)
// beside top doing the same job, both as whole processes pinned to one CPU and measured in
// processor time, taking turns (bench/whole_process.h); then what sampling once a second costs.
// Extra sleeping processes are started so the walk has work. A snapshot as a whole process is
// what `top -b -n 1` does: one reading as the baseline, 150 ms, and the reading that measures.
//
//   system_sample [extra processes (default 500)] [pairs (default 15)] [steady seconds (default 20)]
//   system_sample --once     one snapshot as described, then exit (what the pairs run)
//
// Prints the median processor time of each side, the median of the pair ratios, and the steady
// cost in percent of one core.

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
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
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
    int extra = argc > 1 ? std::atoi(argv[1]) : 500;
    int pairs = argc > 2 ? std::atoi(argv[2]) : 15;
    int steadySeconds = argc > 3 ? std::atoi(argv[3]) : 20;

    vuzavo::bench::Sleepers sleepers(extra);
    int cpu = vuzavo::bench::lastAllowedCpu();
    double load = vuzavo::bench::loadAverage();
    auto top = vuzavo::bench::comparePairs({vuzavo::bench::selfPath(), "--once"}, {"/usr/bin/top", "-b", "-n", "1"},
                                           pairs, cpu);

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
    std::printf("%-34s %9.3f %% of one core (%d s)\n", "sampling once a second", steady, steadySeconds);
    return 0;
}
