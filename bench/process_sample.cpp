// The process sampler's processor time for one pass over every process of this machine, with
// extra sleeping processes, beside ps and top doing the same job (their children's rusage).
//
//   process_sample [extra processes (default 1000)] [repetitions (default 11)]
//
// Prints one line per tool with the median processor time of one pass in milliseconds.

#include "DaziruMaintenance/Processes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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

// The processor time of one run of the tool, its output sent to the null device.
double toolCpu(const std::vector<const char*>& argv) {
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    int extra = argc > 1 ? std::atoi(argv[1]) : 1000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 11;

    std::vector<pid_t> sleepers;
    for (int i = 0; i < extra; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        if (child > 0) sleepers.push_back(child);
    }
    ::usleep(200000);

    ProcSampleSource source;
    std::size_t processes = 0;
    std::vector<double> samplePass, appPass, smaps, ps, top;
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

        ps.push_back(toolCpu({"/usr/bin/ps", "-e", "-o", "pid,comm,rss,time", nullptr}));
        top.push_back(toolCpu({"/usr/bin/top", "-b", "-n", "1", nullptr}));
    }

    for (auto pid : sleepers) ::kill(pid, SIGKILL);
    for (auto pid : sleepers) ::waitpid(pid, nullptr, 0);

    double sampleMs = median(samplePass) * 1000, appMs = median(appPass) * 1000;
    double psMs = median(ps) * 1000, topMs = median(top) * 1000;
    std::printf("processes sampled: %zu (%d extra sleeping), median of %d passes, processor time\n", processes, extra,
                repetitions);
    std::printf("%-40s %9.2f ms  (%.2f x ps)\n", "sampler pass (list + sample)", sampleMs, sampleMs / psMs);
    std::printf("%-40s %9.2f ms\n", "application lookup for every process", appMs);
    std::printf("%-40s %9.2f ms\n", "smaps_rollup of every process", median(smaps) * 1000);
    std::printf("%-40s %9.2f ms\n", "ps -e -o pid,comm,rss,time", psMs);
    std::printf("%-40s %9.2f ms\n", "top -b -n 1", topMs);
    return 0;
}
