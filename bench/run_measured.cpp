// Runs one command as a whole process pinned to the given CPUs and prints what it cost:
// "wall_seconds cpu_seconds peak_kib" (user + system time and the peak resident set, from wait4).
// Its output goes to the null device. Kept tiny on purpose: a child's peak resident set starts
// from the size of the process that forked it, so the launcher must weigh next to nothing (a
// Python or shell launcher would add its own ten megabytes to every figure).
//
//   run_measured CPUS command [arguments...]     CPUS as taskset takes them: "3", "4-7", "1,3"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool parseCpus(const char* text, cpu_set_t& set) {
    CPU_ZERO(&set);
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        long first = std::strtol(p, &end, 10);
        if (end == p || first < 0 || first >= CPU_SETSIZE) return false;
        long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtol(p + 1, &end, 10);
            if (end == p + 1 || last < first || last >= CPU_SETSIZE) return false;
            p = end;
        }
        for (long cpu = first; cpu <= last; ++cpu) CPU_SET(static_cast<int>(cpu), &set);
        if (*p == ',') ++p;
        else if (*p != '\0') return false;
    }
    return true;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    cpu_set_t cpus;
    if (argc < 3 || !parseCpus(argv[1], cpus)) {
        std::fprintf(stderr, "usage: run_measured CPUS command [arguments...]\n");
        return 2;
    }
    double start = now();
    pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::sched_setaffinity(0, sizeof cpus, &cpus) != 0) ::_exit(126);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) < 0) return 1;
    double wall = now() - start;
    std::printf("%.6f %.6f %ld\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) >= 126 ? 1 : 0;
}
