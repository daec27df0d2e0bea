#pragma once

#include <cstddef>
#include <memory>
#include <span>

struct statx;

namespace daziru::clutter {

// Status calls (statx) for many names in one open directory, handed to the kernel in batches
// through io_uring: one system call per batch instead of one per name, which is most of what a
// scan spends where system calls are dear. One user at a time.
class StatusRing {
public:
    // Most names in one batch. The kernel's worker and the scanning thread take turns once per
    // batch, which costs as much as a few dozen status calls; each name costs a status buffer
    // (256 bytes) per worker.
    static constexpr std::size_t kDepth = 512;

    // Empty where io_uring or its status call is not to be had (an older kernel, io_uring
    // switched off, a sandbox that refuses it): the caller then makes the calls one by one.
    static std::unique_ptr<StatusRing> make();
    ~StatusRing();
    StatusRing(const StatusRing&) = delete;
    StatusRing& operator=(const StatusRing&) = delete;

    // For each i < count (at most kDepth): the status of names[i] relative to its directory,
    // without following a link or mounting anything, into statuses[i], and 0 or the error number
    // into errors[i]. directoryFds holds one descriptor for every name, or one for each name.
    // False when the ring itself failed: then nothing is known of this batch and the ring should
    // not be used again.
    bool stat(std::span<const int> directoryFds, const char* const* names, std::size_t count, unsigned mask,
              struct statx* statuses, int* errors);

private:
    struct State;
    explicit StatusRing(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace daziru::clutter
