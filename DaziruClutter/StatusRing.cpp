#include "DaziruClutter/StatusRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace daziru::clutter {

namespace {

// Whether this kernel gives io_uring with its status call; asked once per process, on a ring of
// the least depth, so later scans and their workers spare the question.
bool ringsServeStatus() {
    static const bool served = [] {
        io_uring ring{};
        if (io_uring_queue_init(2, &ring, 0) != 0) return false;
        io_uring_probe* probe = io_uring_get_probe_ring(&ring);
        const bool supported = probe && io_uring_opcode_supported(probe, IORING_OP_STATX);
        if (probe) io_uring_free_probe(probe);
        io_uring_queue_exit(&ring);
        return supported;
    }();
    return served;
}

} // namespace

struct StatusRing::State {
    io_uring ring{};
    std::size_t depth = 0; // 0: no ring made yet
    ~State() {
        if (depth > 0) io_uring_queue_exit(&ring);
    }
};

std::unique_ptr<StatusRing> StatusRing::make() {
    if (!ringsServeStatus()) return nullptr;
    return std::unique_ptr<StatusRing>(new StatusRing());
}

StatusRing::StatusRing() : state_(std::make_unique<State>()) {}
StatusRing::~StatusRing() = default;

std::size_t StatusRing::depth() const { return state_->depth; }

bool StatusRing::reserve(std::size_t count) {
    if (state_->depth >= count) return true;
    const auto depth = static_cast<unsigned>(std::bit_ceil(std::max(count, kLeastDepth)));
    if (state_->depth > 0) io_uring_queue_exit(&state_->ring);
    state_->depth = 0;
    // Made by the thread that uses it, which always waits for the whole batch: completions are
    // best posted when it asks for them rather than by interrupting it (older kernels: the plain
    // ring). Another thread's call then fails, and the caller goes on without the ring.
    constexpr unsigned kBound = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    if (io_uring_queue_init(depth, &state_->ring, kBound) != 0 && io_uring_queue_init(depth, &state_->ring, 0) != 0)
        return false;
    state_->depth = depth;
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
    if (count > kMostNames || directoryFds.empty() || (directoryFds.size() != 1 && directoryFds.size() < count))
        return false;
    if (!reserve(count)) return false;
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
    // Everything queued is in the kernel's hands until its completion is seen, failure or not:
    // the names and buffers are ours to reuse only then. One call hands the batch over and waits
    // for all of it.
    int submitted = 0;
    while (submitted < static_cast<int>(queued)) {
        const unsigned pending = static_cast<unsigned>(static_cast<int>(queued) - submitted);
        int now = io_uring_submit_and_wait(&ring, pending);
        if (now == -EINTR || now == -EAGAIN || now == -EBUSY) continue;
        if (now <= 0) break;
        submitted += now;
    }
    bool complete = submitted == static_cast<int>(count);
    for (int seen = 0; seen < submitted;) {
        io_uring_cqe* done = nullptr;
        int waited = io_uring_wait_cqe(&ring, &done);
        if (waited == -EINTR) continue;
        if (waited < 0) return false; // the ring broke: completions cannot be collected
        auto index = static_cast<std::size_t>(io_uring_cqe_get_data64(done));
        if (index < count) errors[index] = done->res < 0 ? -done->res : 0;
        io_uring_cqe_seen(&ring, done);
        ++seen;
    }
    return complete;
}

} // namespace daziru::clutter
