/*
 * Starts a program in its own process group, feeds its input and collects its output over pipes,
 * and waits for it under a time limit and a stop token. One poll loop serves all pipes together,
 * so a full pipe on one side does not hold up the others. Each round first looks at the child's
 * state and the deadlines and then moves data. Stopping or timing out sends SIGTERM to the group
 * and, where asked, SIGKILL after a delay. The child is reaped only after the loop, which keeps
 * its process group number valid for those signals.
 */
#include "DaziruPlatform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

extern char** environ;

namespace daziru::platform {

namespace {

using Clock = std::chrono::steady_clock;

// After the child has exited, how long its pipes may stay silent before we stop waiting for
// their end (a daemon it started may hold them open for ever).
constexpr auto exitedQuietLimit = std::chrono::seconds(1);

// Sole owner of a descriptor: a move leaves -1 behind, so a number is not closed twice. The early
// returns in runProcess rely on the destructor to close the pipes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Keeps our descriptors clear of 0, 1 and 2, so a process started with a closed standard
// stream cannot have a pipe end collide with the child's stream numbers.
int aboveStandardStreams(int fd) {
    if (fd > 2) return fd;
    // The copy gets the lowest free number from 3 up and is close-on-exec again, a flag a plain
    // dup would lose. A failure gives -1, which makePipe reports.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd = Fd(aboveStandardStreams(ends[0]));
    writeEnd = Fd(aboveStandardStreams(ends[1]));
    return readEnd && writeEnd;
}

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// An empty result is no failure: the poll loop then looks for the exit every 10 ms instead of
// being woken by it.
Fd openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return Fd(static_cast<int>(fd));
    }
#else
    (void)pid;
#endif
    return Fd();
}

// Whether the child has ended, without reaping it: while the zombie stays, its process group
// number cannot be handed to another process, so signalling the group stays safe.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    info.si_pid = 0;
    // With WNOHANG a child that is still running gives success and si_pid 0, so the number tells
    // the two cases apart. ECHILD means there is no child left to wait for and counts as ended.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

// Reads what is available; false at end of file or on a hard error.
bool drain(int fd, std::string& into, const ProcessOptions& options, bool fromError) {
    // The descriptor must be non-blocking: the loop reads until nothing is left, and a blocking
    // read would then hold up the whole poll loop. The view handed to onOutput points into this
    // buffer, which the next read overwrites.
    char buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<std::size_t>(count));
            if (options.onOutput) options.onOutput(fromError, std::string_view(buffer, static_cast<std::size_t>(count)));
            continue;
        }
        if (count == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Blocks SIGPIPE for this thread while we write to the child's input, so a child that closes
// its input early gives us EPIPE instead of ending our process; a SIGPIPE raised meanwhile is
// consumed before the old mask returns.
class SigPipeBlock {
public:
    SigPipeBlock() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        // A SIGPIPE pending from before was not raised by our writes, so the destructor leaves it
        // in place.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigPipeBlock() {
        if (!wasPending_) {
            sigset_t pending;
            sigemptyset(&pending);
            ::sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero{};
                ::sigtimedwait(&pipeOnly_, nullptr, &zero);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

Clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    // Rounds up, so 0.4 ms left become 1 ms; a wait of 0 would make the loop spin until the
    // deadline. Waits over a minute are cut, and the loop works out the rest again: 90 s take at
    // least two rounds.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

} // namespace

// Exit code 9 and signal 9 both give 9, so a caller that must tell them apart reads the fields. -1
// means neither is set, as when the program did not start.
int ProcessResult::status() const {
    if (exitCode) return *exitCode;
    if (signal) return *signal;
    return -1;
}

ProcessResult runProcess(const std::vector<std::string>& arguments, const ProcessOptions& options,
                         std::stop_token stop) {
    ProcessResult result;
    if (arguments.empty() || arguments.front().empty()) {
        result.startError = EINVAL;
        return result;
    }

    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makePipe(outRead, outWrite) || (options.captureError && !makePipe(errRead, errWrite)) ||
        (options.input && !makePipe(inRead, inWrite))) {
        result.startError = errno ? errno : EMFILE;
        return result;
    }

    SpawnSetup setup;
    auto& actions = setup.actions;
    // dup2 clears close-on-exec on the child's copy only, so the child keeps its streams while the
    // original pipe ends vanish at the exec.
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    if (options.captureError)
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.input)
        posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors opened elsewhere without close-on-exec must not leak into the tool either.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // File actions run before the program is executed, so a relative program path counts from the
    // new directory.
    if (options.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());

    // Own process group, so a time-out reaches whatever the tool started; default dispositions
    // and an empty mask, whatever this thread had.
    auto& attributes = setup.attributes;
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own number the group number, which kill(-pid) below depends on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Handlers are reset by the exec anyway, but ignored signals stay ignored: without this, a
    // SIGPIPE ignored in our process would be ignored in the tool too.
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child's environment: ours, with the requested variables replaced or added.
    std::vector<std::string> environmentText;
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (!options.environment.empty()) {
        for (char** entry = environ; entry && *entry; ++entry) {
            std::string_view text(*entry);
            auto name = text.substr(0, text.find('='));
            bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                        [&](const auto& variable) { return variable.first == name; });
            if (!replaced) environmentText.emplace_back(text);
        }
        for (const auto& [name, value] : options.environment) environmentText.push_back(name + "=" + value);
        envp.reserve(environmentText.size() + 1);
        // The pointers are taken only after the last string is added, since a growing vector moves
        // its strings.
        for (auto& entry : environmentText) envp.push_back(entry.data());
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    pid_t pid = 0;
    int spawnError =
        ::posix_spawn(&pid, arguments.front().c_str(), &actions, &attributes, argv.data(), childEnvironment);
    // Our copies of the child's ends must go. While we hold a write end, outRead cannot reach its
    // end of file; while we hold inRead, a child that closed its input would go unnoticed.
    outWrite.reset();
    errWrite.reset();
    inRead.reset();
    if (spawnError != 0) {
        result.startError = spawnError;
        return result;
    }
    result.started = true;

    // The two ends of a pipe have separate flags, so the child's own streams still block as
    // programs expect.
    setNonBlocking(outRead.get());
    if (errRead) setNonBlocking(errRead.get());
    if (inWrite) setNonBlocking(inWrite.get());

    Fd pidFd = openPidFd(pid);
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (stop.stop_possible() && wake) {
        int wakeFd = wake.get();
        // The callback runs on the thread that requests the stop, or right here if that has
        // already happened. onStop is declared after wake and so destroyed first, and its
        // destructor waits for a callback running on another thread, so the descriptor is not
        // written after it is closed.
        onStop.emplace(stop, std::function<void()>([wakeFd] {
                           std::uint64_t one = 1;
                           [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
                       }));
    }

    SigPipeBlock pipeGuard;
    const std::string& input = options.input ? *options.input : std::string();
    std::size_t inputWritten = 0;
    if (inWrite && input.empty()) inWrite.reset();

    const auto start = Clock::now();
    std::optional<Clock::time_point> terminateAt;
    if (options.timeout) terminateAt = start + toDuration(*options.timeout);
    bool killPending = false;
    Clock::time_point killAt{};
    bool terminated = false;
    bool exited = false;
    Clock::time_point lastActivity = start;

    auto terminate = [&](bool byStop) {
        // The first cause wins: a time-out after a stop sets no second flag and sends no second
        // SIGTERM.
        if (terminated || exited) return;
        terminated = true;
        (byStop ? result.cancelled : result.timedOut) = true;
        ::kill(-pid, SIGTERM);
        if (options.killAfterTerminate) {
            killPending = true;
            killAt = Clock::now() + toDuration(options.killDelay < 0 ? 0 : options.killDelay);
        }
    };

    while (true) {
        if (!exited && hasExited(pid)) {
            exited = true;
            lastActivity = Clock::now();
            inWrite.reset();
        }
        if (exited && !outRead && !errRead) break;

        auto now = Clock::now();
        // The stop is looked at before the deadline, so when both are due in one round the run
        // counts as cancelled.
        if (!exited && stop.stop_requested()) terminate(true);
        if (!exited && terminateAt && now >= *terminateAt) terminate(false);
        if (!exited && killPending && now >= killAt) {
            ::kill(-pid, SIGKILL);
            result.killed = true;
            killPending = false;
        }
        if (exited && now - lastActivity >= exitedQuietLimit) break;
        if (exited && terminateAt && now >= *terminateAt) break;

        pollfd fds[5];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1, wakeIndex = -1;
        if (outRead) {
            outIndex = static_cast<int>(count);
            fds[count++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead) {
            errIndex = static_cast<int>(count);
            fds[count++] = {errRead.get(), POLLIN, 0};
        }
        if (inWrite) {
            inIndex = static_cast<int>(count);
            fds[count++] = {inWrite.get(), POLLOUT, 0};
        }
        // The pidfd of an ended child stays readable, so polling it after the exit would make each
        // poll return at once. It needs no index, because the next round asks hasExited anyway.
        if (pidFd && !exited) fds[count++] = {pidFd.get(), POLLIN, 0};
        if (wake && !terminated && !exited) {
            wakeIndex = static_cast<int>(count);
            fds[count++] = {wake.get(), POLLIN, 0};
        }

        int waitMs = -1;
        auto limit = [&](int ms) { waitMs = waitMs < 0 ? ms : std::min(waitMs, ms); };
        // Once SIGTERM is sent this deadline has no more use; when past, it would give a wait of 0
        // and make the loop spin.
        if (!exited && !terminated && terminateAt) limit(millisecondsUntil(*terminateAt, now));
        if (!exited && killPending) limit(millisecondsUntil(killAt, now));
        if (exited) limit(millisecondsUntil(lastActivity + exitedQuietLimit, now));
        if (exited && terminateAt) limit(millisecondsUntil(*terminateAt, now));
        if (!exited && !pidFd) limit(10); // no way to be woken by the exit: look again soon
        if (count == 0 && waitMs < 0) limit(10);

        int ready = ::poll(fds, count, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;

        // When the last writer closes, poll may report POLLHUP without POLLIN. That must lead to a
        // read too, which then finds the end of file and lets the pipe be closed.
        auto readable = [&](int index) { return index >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR)); };
        if (readable(outIndex)) {
            lastActivity = Clock::now();
            if (!drain(outRead.get(), result.output, options, false)) outRead.reset();
        }
        if (readable(errIndex)) {
            lastActivity = Clock::now();
            if (!drain(errRead.get(), result.error, options, true)) errRead.reset();
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                inWrite.reset();
            } else {
                // A write may take only a part: of 100000 bytes an empty pipe of 65536 takes that
                // many, and the other 34464 follow in later rounds.
                ssize_t written = ::write(inWrite.get(), input.data() + inputWritten, input.size() - inputWritten);
                if (written > 0)
                    inputWritten += static_cast<std::size_t>(written);
                else if (written < 0 && errno != EAGAIN && errno != EINTR)
                    inWrite.reset();
                // Closing the pipe tells the child that its input is complete; a tool that reads
                // to the end would otherwise wait for more.
                if (inputWritten >= input.size()) inWrite.reset();
            }
        }
        if (wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN)) {
            std::uint64_t value = 0;
            // Reading sets the counter back to 0, so the next poll does not return at once for the
            // same event. The stop itself is acted on at the top of the next round.
            [[maybe_unused]] auto got = ::read(wake.get(), &value, sizeof value);
        }
    }

    int status = 0;
    // This gives up the process number, so no signal may be sent to the child or its group from
    // here on.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace daziru::platform
