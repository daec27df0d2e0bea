#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::platform {

// How one tool run is carried out. Arguments are always an argument vector; no shell is involved.
struct ProcessOptions {
    // Written to the child's standard input, which is then closed. Without it the child reads
    // from the null device.
    std::optional<std::string> input;
    // Standard error is captured by default; tools whose diagnostics nobody reads send it to the
    // null device.
    bool captureError = true;
    // After this many seconds the child's process group gets SIGTERM. Absent: no time-out.
    std::optional<double> timeout;
    // Whether a process group that outlives SIGTERM gets SIGKILL, and how many seconds later.
    bool killAfterTerminate = true;
    double killDelay = 2.0;
    // Working folder of the child; absent keeps ours.
    std::optional<std::string> workingDirectory;
    // Variables set in the child's copy of our environment, replacing any value there.
    std::vector<std::pair<std::string, std::string>> environment;
    // Called on the running thread with each piece read, as it arrives: from standard error when
    // `fromError` is true, else from standard output. The pieces are raw bytes; the same bytes
    // are collected in the result as well.
    std::function<void(bool fromError, std::string_view piece)> onOutput;
};

struct ProcessResult {
    bool started = false;
    int startError = 0;          // errno of a failed start (ENOENT for a missing tool)
    std::optional<int> exitCode; // the child exited normally
    std::optional<int> signal;   // the child was ended by this signal
    bool timedOut = false;       // the time-out elapsed and the group got SIGTERM
    bool cancelled = false;      // the stop token asked for the end and the group got SIGTERM
    bool killed = false;         // the group got SIGKILL after outliving SIGTERM
    std::string output;
    std::string error;

    // Exit code when the child exited, else the number of the signal that ended it (the way a
    // termination status is usually reported); -1 when it never started.
    int status() const;
    bool succeeded() const { return started && exitCode == 0; }
};

// Runs the executable at `arguments[0]` (an absolute path; no search of PATH) with the given
// arguments in a process group of its own, drains both output pipes while it runs, and waits for
// it. A missing executable reports `started` false and never throws. Every descriptor we open is
// close-on-exec, and the child inherits none of ours beyond its three standard streams.
// Stopping `stop` ends the child like a time-out. Safe to call from any thread.
ProcessResult runProcess(const std::vector<std::string>& arguments, const ProcessOptions& options = {},
                         std::stop_token stop = {});

} // namespace daziru::platform
