// One pass of the process list over every process of this machine (with extra sleeping
// processes), the application lookup included, beside ps doing the same job: both as whole
// processes pinned to one CPU, measured in processor time, taking turns (bench/whole_process.h);
// then the parts of a pass timed inside this process, and the Performance screen's sampler kept
// from one snapshot to the next beside a new one for each.
//
//   process_sample [extra processes (default 1000)] [pairs (default 11)]
//   process_sample --once     one pass, then exit (what the pairs run)

#include "DaziruMaintenance/Processes.h"
#include "bench/whole_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace daziru::maintenance;

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double selfCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// One pass of the process list as the Performance screen makes it: every process listed and
// sampled, its application looked up (the desktop entries indexed on the way, as a fresh
// process must).
int once() {
    ProcSampleSource source;
    std::size_t apps = 0;
    for (auto pid : source.listPIDs()) {
        auto sample = source.sample(pid);
        if (!sample) continue;
        if (source.appInfo(pid, sample->path)) ++apps;
    }
    return apps == std::size_t(-1) ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--once") return once();
    int extra = argc > 1 ? std::atoi(argv[1]) : 1000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 11;

    vuzavo::bench::Sleepers sleepers(extra);
    int cpu = vuzavo::bench::lastAllowedCpu();
    double load = vuzavo::bench::loadAverage();
    const std::vector<std::string> self{vuzavo::bench::selfPath(), "--once"};
    auto ps = vuzavo::bench::comparePairs(self, {"/usr/bin/ps", "-e", "-o", "pid,comm,rss,time"}, repetitions, cpu);

    // In this process, part by part.
    ProcSampleSource source;
    std::size_t processes = 0;
    std::vector<double> samplePass, appPass, smaps;
    for (int r = 0; r < repetitions; ++r) {
        double start = selfCpu();
        auto pids = source.listPIDs();
        std::vector<ProcessSample> samples;
        samples.reserve(pids.size());
        for (auto pid : pids)
            if (auto sample = source.sample(pid)) samples.push_back(std::move(*sample));
        samplePass.push_back(selfCpu() - start);
        processes = samples.size();

        start = selfCpu();
        for (const auto& sample : samples) (void)source.appInfo(sample.pid, sample.path);
        appPass.push_back(selfCpu() - start);

        // What reading the proportional set size (smaps_rollup) of every process would add.
        start = selfCpu();
        for (const auto& sample : samples) {
            int fd = ::open(("/proc/" + std::to_string(sample.pid) + "/smaps_rollup").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) {}
            ::close(fd);
        }
        smaps.push_back(selfCpu() - start);
    }

    // The Performance screen's sampler, snapshot after snapshot (the window not waited): one kept
    // for the whole run, as the screen keeps it, and a new one for each snapshot.
    std::vector<double> kept, fresh;
    {
        ProcSampleSource live;
        ProcessSampler sampler(live, [](std::chrono::nanoseconds) {});
        (void)sampler.snapshot(std::chrono::seconds(2)); // what it reads once
        for (int r = 0; r < repetitions; ++r) {
            double start = selfCpu();
            (void)sampler.snapshot(std::chrono::seconds(2));
            kept.push_back(selfCpu() - start);
            start = selfCpu();
            ProcessSampler once(live, [](std::chrono::nanoseconds) {});
            (void)once.snapshot(std::chrono::seconds(2));
            fresh.push_back(selfCpu() - start);
        }
    }

    std::printf("processes: %zu (%d extra sleeping); whole processes in %d alternating pairs on CPU %d, processor "
                "time (load %.2f)\n",
                processes, extra, repetitions, cpu, load);
    std::printf("%-40s %9.2f ms  (%.2f x ps, median of the pair ratios)\n", "process_sample --once (list, apps)",
                ps.ours * 1000, ps.ratio);
    std::printf("%-40s %9.2f ms\n", "ps -e -o pid,comm,rss,time", ps.theirs * 1000);
    std::printf("in one process, median of %d passes:\n", repetitions);
    std::printf("%-40s %9.2f ms\n", "sampler pass (list + sample)", median(samplePass) * 1000);
    std::printf("%-40s %9.2f ms\n", "application lookup for every process", median(appPass) * 1000);
    std::printf("%-40s %9.2f ms\n", "smaps_rollup of every process", median(smaps) * 1000);
    std::printf("%-40s %9.2f ms\n", "snapshot of a kept sampler", median(kept) * 1000);
    std::printf("%-40s %9.2f ms\n", "snapshot of a new sampler", median(fresh) * 1000);
    return 0;
}
