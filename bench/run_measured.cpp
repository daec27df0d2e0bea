// Runs one command as a whole process pinned to the given CPUs and prints what it cost:
// "wall_seconds cpu_seconds peak_kib" (user + system time and the peak resident set, from wait4).
// Its output goes to the null device. Kept tiny on purpose: a child's peak resident set starts
// from the size of the process that forked it, so the launcher must weigh next to nothing (a
// Python or shell launcher would add its own ten megabytes to every figure).
//
// --busy-after MS: that long into the run, a busy task of the launcher's own (so its time is not
// the command's) is pinned to the processor the command's busiest thread last ran on, and spins
// until the command ends: what a command held to one processor pays when another task comes to
// share it, and one free to move does not.
//
//   run_measured [--busy-after MS] CPUS command [arguments...]
//                                               CPUS as taskset takes them: "3", "4-7", "1,3"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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
        if (*p == ',')
            ++p;
        else if (*p != '\0')
            return false;
    }
    return true;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The processor the busiest thread of the process last ran on (fields 14, 15 and 39 of each
// thread's stat line, after the name), or -1.
int busiestProcessor(pid_t process) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/%d/task", static_cast<int>(process));
    DIR* tasks = ::opendir(folder);
    if (!tasks) return -1;
    int processor = -1;
    long most = -1;
    while (dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        char path[sizeof folder + sizeof task->d_name + 8];
        std::snprintf(path, sizeof path, "%s/%s/stat", folder, task->d_name);
        char line[1024];
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t read = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (read <= 0) continue;
        line[read] = '\0';
        const char* field = std::strrchr(line, ')');
        if (!field) continue;
        long user = 0, system = 0;
        int cpu = -1;
        // After ")": field 3 is the state; utime is field 14, stime 15, processor 39.
        for (int number = 2; *field != '\0' && number <= 39; ++field) {
            if (*field != ' ') continue;
            ++number;
            if (number == 14) user = std::atol(field + 1);
            if (number == 15) system = std::atol(field + 1);
            if (number == 39) cpu = std::atoi(field + 1);
        }
        if (cpu >= 0 && user + system > most) {
            most = user + system;
            processor = cpu;
        }
    }
    ::closedir(tasks);
    return processor;
}

// A process spinning on the processor until killed.
pid_t spinOn(int processor) {
    pid_t busy = ::fork();
    if (busy != 0) return busy;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ::sched_setaffinity(0, sizeof one, &one);
    volatile unsigned long spins = 0;
    for (;;) spins = spins + 1;
}

} // namespace

int main(int argc, char** argv) {
    int busyAfter = -1;
    if (argc > 2 && std::strcmp(argv[1], "--busy-after") == 0) {
        busyAfter = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    cpu_set_t cpus;
    if (argc < 3 || !parseCpus(argv[1], cpus)) {
        std::fprintf(stderr, "usage: run_measured [--busy-after MS] CPUS command [arguments...]\n");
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
    pid_t busy = -1;
    if (busyAfter >= 0) {
        // Waits for the command to end or the time to come, whichever is first.
        int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        pollfd wait{ended, POLLIN, 0};
        if (ended >= 0 && ::poll(&wait, 1, busyAfter) == 0) {
            int processor = busiestProcessor(child);
            if (processor >= 0) busy = spinOn(processor);
        }
        if (ended >= 0) ::close(ended);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) < 0) return 1;
    double wall = now() - start;
    if (busy > 0) {
        ::kill(busy, SIGKILL);
        ::waitpid(busy, nullptr, 0);
    }
    std::printf("%.6f %.6f %ld\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) >= 126 ? 1 : 0;
}
