#include "DaziruClutter/StatusRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace daziru::clutter {

namespace {

// What this kernel's io_uring gives: its status call, a message from one ring to another, and
// opening and closing descriptors. Asked once per process, on the first ring made (one call on
// its descriptor), so neither later scans nor the first pay for a ring made only to ask: until
// then a ring is taken to have them, and its first use finds out. Asked before any ring is made,
// it asks a ring of the least depth made for the question alone, whose queues are never mapped.
struct RingSupport {
    bool status = false;
    bool messages = false;
    bool opening = false; // opening and closing descriptors
};

constexpr int kSupportUnknown = -1;
constexpr int kKnown = 1, kStatus = 2, kMessages = 4, kOpening = 8;

std::atomic<int>& supportBits() {
    static std::atomic<int> bits{kSupportUnknown};
    return bits;
}

// Asks the ring with this descriptor; kKnown alone where the question itself is refused.
int askRing(int fd) {
    constexpr unsigned kOps = 256;
    alignas(io_uring_probe) unsigned char room[sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op)]{};
    auto* probe = reinterpret_cast<io_uring_probe*>(room);
    int bits = kKnown;
    if (::syscall(__NR_io_uring_register, fd, IORING_REGISTER_PROBE, probe, kOps) == 0) {
        if (io_uring_opcode_supported(probe, IORING_OP_STATX)) bits |= kStatus;
        if (io_uring_opcode_supported(probe, IORING_OP_MSG_RING)) bits |= kMessages;
        if (io_uring_opcode_supported(probe, IORING_OP_OPENAT) && io_uring_opcode_supported(probe, IORING_OP_CLOSE))
            bits |= kOpening;
    }
    return bits;
}

// Told by every ring made; only the first one is asked.
void learnSupport(int ringFd) {
    if (supportBits().load(std::memory_order_acquire) == kSupportUnknown)
        supportBits().store(askRing(ringFd), std::memory_order_release);
}

RingSupport supportOf(int bits) {
    return {(bits & kStatus) != 0, (bits & kMessages) != 0, (bits & kOpening) != 0};
}

// What is known, asked on a ring of its own when no ring was made yet.
RingSupport ringSupport() {
    int bits = supportBits().load(std::memory_order_acquire);
    if (bits == kSupportUnknown) {
        io_uring_params params{};
        const int fd = static_cast<int>(::syscall(__NR_io_uring_setup, 1u, &params));
        bits = fd < 0 ? kKnown : askRing(fd);
        if (fd >= 0) ::close(fd);
        supportBits().store(bits, std::memory_order_release);
    }
    return supportOf(bits);
}

// Whether a ring may have this (kStatus, kOpening): known to, or not known yet.
bool mayHave(int what) {
    const int bits = supportBits().load(std::memory_order_acquire);
    return bits == kSupportUnknown || (bits & what) != 0;
}

// The tag of the request that rings the bell; every status call's tag is its index.
constexpr std::uint64_t kBellTag = UINT64_MAX;

} // namespace

struct StatusRing::State {
    io_uring ring{};
    std::size_t depth = 0; // 0: no ring made yet
    // Completions are posted when this thread asks for them (not by interrupting it).
    bool bound = false;
    // A second, smallest ring the kernel's worker posts to once it is through a batch (see stat).
    io_uring bell{};
    enum class Bell { untried, ready, unusable } bellState = Bell::untried;
    ~State() {
        if (depth > 0) io_uring_queue_exit(&ring);
        if (bellState == Bell::ready) io_uring_queue_exit(&bell);
    }

    bool bellReady() {
        if (bellState == Bell::untried) {
            // A plain ring: a message posted to it wakes its waiter at once.
            bellState = ringSupport().messages && io_uring_queue_init(2, &bell, 0) == 0 ? Bell::ready : Bell::unusable;
        }
        return bellState == Bell::ready;
    }
};

// The thread of a ring on a thread of its own: it keeps to the processor it starts on, makes the
// ring there (so the kernel's workers for it start there too) and makes each call handed to it
// while the caller waits, one at a time.
struct StatusRing::Relay {
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<bool(StatusRing&)>* call = nullptr; // the call waiting to be made
    bool answer = false;
    bool ending = false;
    int processor = -2; // -2 until the thread has started
    std::thread thread;

    explicit Relay(const cpu_set_t& processors) : thread([this, processors] { serve(processors); }) {}
    ~Relay() {
        {
            std::lock_guard lock(mutex);
            ending = true;
        }
        changed.notify_all();
        thread.join();
    }

    bool make(const std::function<bool(StatusRing&)>& work) {
        std::unique_lock lock(mutex);
        call = &work;
        changed.notify_all();
        changed.wait(lock, [&] { return call == nullptr; });
        return answer;
    }

    int where() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return processor != -2; });
        return processor;
    }

    void serve(cpu_set_t processors) {
        std::unique_lock lock(mutex);
        // A new thread starts where the scheduler finds the least to do.
        ::sched_setaffinity(0, sizeof(processors), &processors);
        processor = ::sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        if (processor >= 0) CPU_SET(processor, &one);
        if (processor < 0 || ::sched_setaffinity(0, sizeof(one), &one) != 0) processor = -1;
        changed.notify_all();
        StatusRing ring; // made and ended by this thread
        for (;;) {
            changed.wait(lock, [&] { return call != nullptr || ending; });
            if (!call) break;
            answer = (*call)(ring);
            call = nullptr;
            changed.notify_all();
        }
    }
};

std::unique_ptr<StatusRing> StatusRing::onThreadOfItsOwn(const cpu_set_t& processors) {
    if (!ringSupport().status) return nullptr;
    std::unique_ptr<StatusRing> ring(new StatusRing());
    try {
        ring->relay_ = std::make_unique<Relay>(processors);
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ring;
}

int StatusRing::processor() const { return relay_ ? relay_->where() : -1; }

std::unique_ptr<StatusRing> StatusRing::make() {
    if (!mayHave(kStatus)) return nullptr;
    return std::unique_ptr<StatusRing>(new StatusRing());
}

bool StatusRing::available() { return ringSupport().status; }

StatusRing::StatusRing() : state_(std::make_unique<State>()) {}
StatusRing::~StatusRing() = default;

std::size_t StatusRing::depth() const {
    if (relay_) {
        std::size_t depth = 0;
        relay_->make([&](StatusRing& ring) {
            depth = ring.depth();
            return true;
        });
        return depth;
    }
    return state_->depth;
}

bool StatusRing::reserve(std::size_t count) {
    if (relay_) return relay_->make([&](StatusRing& ring) { return ring.reserve(count); });
    if (state_->depth >= count) return true;
    const auto depth = static_cast<unsigned>(std::bit_ceil(std::max(count, kLeastDepth)));
    if (state_->depth > 0) io_uring_queue_exit(&state_->ring);
    state_->depth = 0;
    // Made by the thread that uses it, which always waits for the whole batch: completions are
    // best posted when it asks for them rather than by interrupting it (older kernels: the plain
    // ring). Another thread's call then fails, and the caller goes on without the ring.
    constexpr unsigned kBound = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    state_->bound = io_uring_queue_init(depth, &state_->ring, kBound) == 0;
    if (!state_->bound) {
        if (const int failed = io_uring_queue_init(depth, &state_->ring, 0); failed != 0) {
            // No io_uring at all here (not built in, or switched off): known without asking.
            if (failed == -ENOSYS || failed == -EPERM) {
                int unknown = kSupportUnknown;
                supportBits().compare_exchange_strong(unknown, kKnown, std::memory_order_acq_rel);
            }
            return false;
        }
    }
    state_->depth = depth;
    learnSupport(state_->ring.ring_fd);
    followThread();
    return true;
}

void StatusRing::followThread() {
    // A thread held to one processor waits there for every batch, so that processor is idle
    // while the kernel's workers make the calls: held to it too, they take the batch there
    // instead of being woken on another processor, which hands every batch across and back and
    // keeps two processors busy for the work of one. A thread free to move leaves them free.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) != 1) return;
    io_uring_register_iowq_aff(&state_->ring, sizeof(set), &set);
}

bool StatusRing::stat(std::span<const int> directoryFds, const char* const* names, std::size_t count, unsigned mask,
                      struct statx* statuses, int* errors) {
    if (relay_) {
        return relay_->make(
            [&](StatusRing& ring) { return ring.stat(directoryFds, names, count, mask, statuses, errors); });
    }
    if (count > kMostNames || directoryFds.empty() || (directoryFds.size() != 1 && directoryFds.size() < count))
        return false;
    if (!reserve(count) || !ringSupport().status) return false;
    const bool shared = directoryFds.size() == 1;
    io_uring& ring = state_->ring;
    std::size_t queued = 0;
    for (; queued < count; ++queued) {
        io_uring_sqe* entry = io_uring_get_sqe(&ring);
        if (!entry) break;
        io_uring_prep_statx(entry, directoryFds[shared ? 0 : queued], names[queued],
                            AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &statuses[queued]);
        io_uring_sqe_set_data64(entry, queued);
    }
    // Each answer the kernel's worker posts while this thread waits on the ring wakes the thread
    // (the first one after each time it looked), and where the two share a processor the woken
    // thread mostly takes it from the worker at once: they would change places every name or
    // two, each switch costing more than the call. So a batch of more than a few names ends with
    // a message to the bell, which the worker takes after the batch's calls (it serves its work
    // in order): the thread waits on the bell, which nothing else wakes, then collects the
    // batch's answers in one go. Where the worker is not through when the bell rings (another
    // worker took the message first) the wait on the ring below does the rest.
    const bool withBell = queued == count && count >= kBellFrom && state_->bound && state_->bellReady();
    auto queueBell = [&] {
        io_uring_sqe* entry = io_uring_get_sqe(&ring);
        if (!entry) return false;
        io_uring_prep_msg_ring(entry, state_->bell.ring_fd, 0, kBellTag, 0);
        entry->flags |= IOSQE_ASYNC; // to the worker's queue behind the calls, not posted at once
        io_uring_sqe_set_data64(entry, kBellTag);
        return true;
    };
    // With room left in the ring the message goes with the batch, else after it.
    bool bellQueued = withBell && queueBell();
    // Everything queued is in the kernel's hands until its completion is seen, failure or not:
    // the names and buffers are ours to reuse only then. Without the bell one call hands the
    // batch over and waits for all of it.
    int submitted = 0;
    for (int total = static_cast<int>(queued) + (bellQueued ? 1 : 0); submitted < total;) {
        const auto pending = static_cast<unsigned>(total - submitted);
        const int now = withBell ? io_uring_submit(&ring) : io_uring_submit_and_wait(&ring, pending);
        if (now == -EINTR || now == -EAGAIN || now == -EBUSY) continue;
        if (now <= 0) break;
        submitted += now;
        if (submitted == total && withBell && !bellQueued) {
            bellQueued = queueBell();
            total += bellQueued ? 1 : 0;
        }
    }
    const bool rung = bellQueued && submitted == static_cast<int>(queued) + 1;
    const bool complete = submitted - (rung ? 1 : 0) == static_cast<int>(count);
    bool heard = false;
    if (rung) {
        // Bounded, so a message that never comes costs one wait, not the scan.
        __kernel_timespec limit{1, 0};
        io_uring_cqe* note = nullptr;
        int waited = 0;
        do {
            waited = io_uring_wait_cqe_timeout(&state_->bell, &note, &limit);
        } while (waited == -EINTR);
        if (waited == 0) {
            io_uring_cqe_seen(&state_->bell, note);
            heard = true;
        }
    }
    for (int seen = 0; seen < submitted;) {
        // Everything not yet seen at once: where completions are posted when this thread asks,
        // the kernel posts a score of them for a call asking for one, and a call for each score
        // cost more than the calls saved.
        io_uring_cqe* done = nullptr;
        int waited = io_uring_wait_cqe_nr(&ring, &done, static_cast<unsigned>(submitted - seen));
        if (waited == -EINTR) continue;
        if (waited < 0) return false; // the ring broke: completions cannot be collected
        const std::uint64_t tag = io_uring_cqe_get_data64(done);
        if (tag == kBellTag) {
            // The message is posted (or failed) by now: a bell rung late is taken here, so the
            // next batch does not hear this one's; a bell that cannot ring is not used again.
            io_uring_cqe* late = nullptr;
            if (done->res < 0) {
                io_uring_queue_exit(&state_->bell);
                state_->bellState = State::Bell::unusable;
            } else if (!heard && io_uring_peek_cqe(&state_->bell, &late) == 0) {
                io_uring_cqe_seen(&state_->bell, late);
            }
        } else if (tag < count) {
            errors[tag] = done->res < 0 ? -done->res : 0;
        }
        io_uring_cqe_seen(&ring, done);
        ++seen;
    }
    return complete;
}

bool StatusRing::opens() const { return !relay_ && mayHave(kOpening); }

void StatusRing::handOver(std::size_t count, const std::function<void(io_uring_sqe&, std::size_t)>& prepare,
                          int* results) {
    for (std::size_t i = 0; i < count; ++i) results[i] = kNotDone;
    if (!opens()) return;
    for (std::size_t first = 0; first < count;) {
        const std::size_t part = std::min(count - first, kMostNames);
        if (!reserve(part) || !ringSupport().opening) return;
        io_uring& ring = state_->ring;
        std::size_t queued = 0;
        for (; queued < part; ++queued) {
            io_uring_sqe* entry = io_uring_get_sqe(&ring);
            if (!entry) break;
            prepare(*entry, first + queued);
            io_uring_sqe_set_data64(entry, first + queued);
        }
        // A call handed over is the kernel's until its answer is seen: one not seen is neither
        // made again nor taken as failed (kUnknown), so a descriptor is never closed twice.
        int submitted = 0;
        while (submitted < static_cast<int>(queued)) {
            const int now = io_uring_submit_and_wait(&ring, static_cast<unsigned>(static_cast<int>(queued) - submitted));
            if (now == -EINTR || now == -EAGAIN || now == -EBUSY) continue;
            if (now <= 0) break;
            submitted += now;
        }
        for (int i = 0; i < submitted; ++i) results[first + static_cast<std::size_t>(i)] = kUnknown;
        for (int seen = 0; seen < submitted;) {
            io_uring_cqe* done = nullptr;
            const int waited = io_uring_wait_cqe(&ring, &done);
            if (waited == -EINTR) continue;
            if (waited < 0) return; // the ring broke: the rest stay unknown
            const std::uint64_t tag = io_uring_cqe_get_data64(done);
            if (tag < count) results[tag] = done->res;
            io_uring_cqe_seen(&ring, done);
            ++seen;
        }
        if (submitted < static_cast<int>(part)) return; // the rest are the caller's to do
        first += part;
    }
}

void StatusRing::open(std::span<const int> directoryFds, const char* const* names, const int* flags, int* results) {
    handOver(
        directoryFds.size(),
        [&](io_uring_sqe& entry, std::size_t i) { io_uring_prep_openat(&entry, directoryFds[i], names[i], flags[i], 0); },
        results);
}

void StatusRing::close(std::span<const int> fds, int* results) {
    handOver(fds.size(), [&](io_uring_sqe& entry, std::size_t i) { io_uring_prep_close(&entry, fds[i]); }, results);
}

} // namespace daziru::clutter
