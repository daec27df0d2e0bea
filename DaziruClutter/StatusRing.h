#pragma once

#include <sched.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>

struct statx;
struct io_uring_sqe;

namespace daziru::clutter {

// Status calls (statx) for many names in one open directory, handed to the kernel in batches
// through io_uring: one system call per batch instead of one per name, which is most of what a
// scan spends where system calls are dear. One user at a time.
class StatusRing {
public:
    // Most names in one call. The kernel's worker and the scanning thread take turns once per
    // call, which costs as much as a few dozen status calls. More is not cheaper: each name in
    // flight holds a 4 KiB copy of its path in the kernel and a 256-byte answer, so 512 at once
    // (over 2 MiB) outgrow the processor's caches and take fresh pages for the copies each time.
    static constexpr std::size_t kMostNames = 128;
    // The smallest ring made: below this, setting a ring up costs the same whatever its depth.
    static constexpr std::size_t kLeastDepth = 32;
    // From this many names on, a batch ends with the kernel's worker telling the waiting thread
    // it is through (see stat); below it the switches that spares are fewer than it costs.
    static constexpr std::size_t kBellFrom = 16;

    // Empty where io_uring or its status call is known not to be had (an older kernel, io_uring
    // switched off, a sandbox that refuses it): the caller then makes the calls one by one. The
    // ring itself is made by the first call that uses it; where the process made no ring yet,
    // that call finds out (stat then fails, open and close are not done).
    static std::unique_ptr<StatusRing> make();
    // Whether io_uring and its status call are to be had here (asked now if no ring was made).
    static bool available();
    // A ring whose calls a thread of its own makes, kept (with the kernel's workers for it) to
    // the one of `processors` it starts on. For a thread whose ring's workers others keep busy:
    // workers keep the processor they started on until they end, and only a new thread gets new
    // ones. Empty where io_uring is not to be had or no thread can be started.
    static std::unique_ptr<StatusRing> onThreadOfItsOwn(const cpu_set_t& processors);
    // For a ring on a thread of its own: the processor that thread keeps to (-1 if none); else -1.
    int processor() const;
    ~StatusRing();
    StatusRing(const StatusRing&) = delete;
    StatusRing& operator=(const StatusRing&) = delete;

    // For each i < count (at most kMostNames): the status of names[i] relative to its directory,
    // without following a link or mounting anything, into statuses[i], and 0 or the error number
    // into errors[i]. directoryFds holds one descriptor for every name, or one for each name.
    // False when the ring itself failed: then nothing is known of this batch and the ring should
    // not be used again.
    bool stat(std::span<const int> directoryFds, const char* const* names, std::size_t count, unsigned mask,
              struct statx* statuses, int* errors);

    // How many names the ring takes at once now: 0 before its first use, then as deep as the
    // largest batch so far asked for (from kLeastDepth on, in powers of two). Setting a ring up
    // costs more the deeper it is, so a scan of a few small folders keeps a shallow one.
    std::size_t depth() const;

    // A ring at least `count` deep (at most kMostNames), made anew by the calling thread when the
    // present one is shallower; false when none can be made. stat does this itself; a caller that
    // times its batches does it first, so the setting up is not counted.
    bool reserve(std::size_t count);

    // Whether open and close below may go through the ring (a ring on a thread of its own does
    // not; before the process made a ring, whether the kernel can is found out by the first).
    bool opens() const;
    // Answers of open and close: not handed over, so the caller makes that call itself; handed
    // over but its answer never came (the ring broke): the kernel may have made it, so a close is
    // not made again (the number may be another file's by then).
    static constexpr int kNotDone = INT_MIN;
    static constexpr int kUnknown = INT_MIN + 1;
    // For each i: openat(directoryFds[i], names[i], flags[i]) into results[i] (the descriptor or
    // the negated error number), or kNotDone / kUnknown. A folder whose entry the kernel holds is
    // opened without a worker, so a batch costs one system call instead of one per folder.
    void open(std::span<const int> directoryFds, const char* const* names, const int* flags, int* results);
    // For each i: closes fds[i], into results[i] 0, the negated error number, kNotDone or kUnknown.
    void close(std::span<const int> fds, int* results);

private:
    void handOver(std::size_t count, const std::function<void(io_uring_sqe&, std::size_t)>& prepare, int* results);
    // Holds the ring's kernel workers to the calling thread's processor when it may use only one.
    void followThread();
    struct State;
    struct Relay;
    StatusRing();
    std::unique_ptr<State> state_;
    std::unique_ptr<Relay> relay_; // set where a thread of its own makes the calls
};

} // namespace daziru::clutter
