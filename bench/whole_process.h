#pragma once

// What the benchmarks that compare one pass of ours with a system tool share: both run as whole
// processes (ours is the benchmark itself started again with a flag), pinned to the same CPU,
// measured in processor time (user + system from wait4), taking turns with the order swapped
// every pair; the verdict is the median of the per-pair ratios.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vuzavo::bench {

inline double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The last CPU this process may run on.
inline int lastAllowedCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) last = cpu;
    return last;
}

// The processor seconds of one run of argv (its output to the null device), pinned to `cpu`.
inline double processCpu(const std::vector<std::string>& argv, int cpu) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        ::sched_setaffinity(0, sizeof set, &set);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (child < 0) return 0;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PairResult {
    double ours = 0;   // median processor seconds
    double theirs = 0; // median processor seconds
    double ratio = 0;  // median of the per-pair ratios ours / theirs
};

// One warm-up run of each, then `pairs` pairs, the order swapped every pair.
inline PairResult comparePairs(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                               int pairs, int cpu) {
    processCpu(ours, cpu);
    processCpu(theirs, cpu);
    std::vector<double> a, b, r;
    for (int i = 0; i < pairs; ++i) {
        double x = 0, y = 0;
        if (i % 2 == 0) {
            x = processCpu(ours, cpu);
            y = processCpu(theirs, cpu);
        } else {
            y = processCpu(theirs, cpu);
            x = processCpu(ours, cpu);
        }
        a.push_back(x);
        b.push_back(y);
        if (y > 0) r.push_back(x / y);
    }
    return {medianOf(a), medianOf(b), medianOf(r)};
}

// Sleeping children, so a walk over every process has work; killed and reaped by the destructor.
class Sleepers {
public:
    explicit Sleepers(int count) {
        for (int i = 0; i < count; ++i) {
            pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            if (child > 0) pids_.push_back(child);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~Sleepers() {
        for (auto pid : pids_) ::kill(pid, SIGKILL);
        for (auto pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> pids_;
};

// This program's own executable, to start it again.
inline std::string selfPath() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

inline double loadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

} // namespace vuzavo::bench
