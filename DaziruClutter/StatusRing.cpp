#include "DaziruClutter/StatusRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace daziru::clutter {

struct StatusRing::State {
    io_uring ring{};
    bool ready = false;    // set up, so there is something to tear down
    bool disabled = false; // made for one thread, bound to the first that uses it
    ~State() {
        if (ready) io_uring_queue_exit(&ring);
    }
};

std::unique_ptr<StatusRing> StatusRing::make() {
    auto state = std::make_unique<State>();
    // One thread submits and it always waits for the whole batch, so completions are best posted
    // when it asks for them rather than by interrupting it (older kernels: the plain ring). The
    // ring is made by the scan's starting thread for a worker, so it is bound to the worker only
    // when that first uses it.
    constexpr unsigned kBound = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_R_DISABLED;
    if (io_uring_queue_init(static_cast<unsigned>(kDepth), &state->ring, kBound) == 0) {
        state->disabled = true;
    } else if (io_uring_queue_init(static_cast<unsigned>(kDepth), &state->ring, 0) != 0) {
        return nullptr;
    }
    state->ready = true;
    io_uring_probe* probe = io_uring_get_probe_ring(&state->ring);
    bool supported = probe && io_uring_opcode_supported(probe, IORING_OP_STATX);
    if (probe) io_uring_free_probe(probe);
    if (!supported) return nullptr;
    return std::unique_ptr<StatusRing>(new StatusRing(std::move(state)));
}

StatusRing::StatusRing(std::unique_ptr<State> state) : state_(std::move(state)) {}
StatusRing::~StatusRing() = default;

bool StatusRing::stat(std::span<const int> directoryFds, const char* const* names, std::size_t count, unsigned mask,
                      struct statx* statuses, int* errors) {
    if (count > kDepth || directoryFds.empty() || (directoryFds.size() != 1 && directoryFds.size() < count))
        return false;
    const bool shared = directoryFds.size() == 1;
    io_uring& ring = state_->ring;
    if (state_->disabled) {
        // Through the system call: older libraries lack the wrapper.
        if (::syscall(__NR_io_uring_register, ring.ring_fd, IORING_REGISTER_ENABLE_RINGS, nullptr, 0) != 0)
            return false;
        state_->disabled = false;
    }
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
