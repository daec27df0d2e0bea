// One detailed monitor snapshot of this machine (every process's ticks, names of the busy ones)
// beside top and ps doing the same job, in alternating runs, and what sampling once a second
// costs in processor time. Extra sleeping processes are started so the walk has work.
//
//   system_sample [extra processes (default 500)] [repetitions (default 15)] [steady seconds (default 20)]
//
// Prints the median wall time of each tool and the steady cost in percent of one core.

#include "VuzavoVuzeraz/Monitor/SystemSampler.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double selfCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The wall time of one run of the tool, its output sent to the null device.
double toolWall(const std::vector<const char*>& argv) {
    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return since(start);
}

} // namespace

int main(int argc, char** argv) {
    int extra = argc > 1 ? std::atoi(argv[1]) : 500;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 15;
    int steadySeconds = argc > 3 ? std::atoi(argv[3]) : 20;

    std::vector<pid_t> sleepers;
    for (int i = 0; i < extra; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        if (child > 0) sleepers.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    vuzavo::SystemSampler sampler;
    sampler.sample(true, true); // the baseline
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> ours, top, ps;
    for (int r = 0; r < repetitions; ++r) {
        auto start = Clock::now();
        auto snapshot = sampler.sample(true, true);
        ours.push_back(since(start));
        if (snapshot.cpu.cores.empty()) std::fprintf(stderr, "no processors read\n");
        top.push_back(toolWall({"/usr/bin/top", "-b", "-n", "1", nullptr}));
        ps.push_back(toolWall({"/usr/bin/ps", "-eo", "pid,comm,pcpu", nullptr}));
    }

    // Once a second, as the monitor does while its window is open.
    double cpuStart = selfCpu();
    auto wallStart = Clock::now();
    for (int s = 0; s < steadySeconds; ++s) {
        sampler.sample(true, true);
        std::this_thread::sleep_until(wallStart + std::chrono::seconds(s + 1));
    }
    double steady = (selfCpu() - cpuStart) / since(wallStart) * 100;

    for (auto pid : sleepers) ::kill(pid, SIGKILL);
    for (auto pid : sleepers) ::waitpid(pid, nullptr, 0);

    double oursMs = median(ours) * 1000, topMs = median(top) * 1000, psMs = median(ps) * 1000;
    std::printf("detailed snapshot with %d extra sleeping processes, median of %d alternating runs, wall time\n",
                extra, repetitions);
    std::printf("%-34s %9.2f ms  (%.2f x top)\n", "sampler.sample(detailed, network)", oursMs, oursMs / topMs);
    std::printf("%-34s %9.2f ms\n", "top -b -n 1", topMs);
    std::printf("%-34s %9.2f ms\n", "ps -eo pid,comm,pcpu", psMs);
    std::printf("%-34s %9.3f %% of one core (%d s)\n", "sampling once a second", steady, steadySeconds);
    return 0;
}
