#include "DaziruClutter/StatusRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>

#include <cerrno>

namespace daziru::clutter {

struct StatusRing::State {
    io_uring ring{};
    bool ready = false; // set up, so there is something to tear down
    ~State() {
        if (ready) io_uring_queue_exit(&ring);
    }
};

std::unique_ptr<StatusRing> StatusRing::make() {
    auto state = std::make_unique<State>();
    if (io_uring_queue_init(static_cast<unsigned>(kDepth), &state->ring, 0) != 0) return nullptr;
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
    std::size_t queued = 0;
    for (; queued < count; ++queued) {
        io_uring_sqe* entry = io_uring_get_sqe(&ring);
        if (!entry) break;
        io_uring_prep_statx(entry, directoryFds[shared ? 0 : queued], names[queued],
                            AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &statuses[queued]);
        io_uring_sqe_set_data64(entry, queued);
    }
    // Everything queued is in the kernel's hands until its completion is seen, failure or not:
    // the names and buffers are ours to reuse only then.
    int submitted = 0;
    while (submitted < static_cast<int>(queued)) {
        int now = io_uring_submit(&ring);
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
