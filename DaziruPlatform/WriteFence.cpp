/*
 * Holds one optional root folder behind a mutex and decides whether a write may go ahead. Both
 * checks take a copy of the root, find where the target really lies and compare the two; a target
 * that cannot be placed is refused like one outside.
 */
#include "DaziruPlatform/WriteFence.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"

#include <climits>
#include <cstdlib>
#include <mutex>

namespace daziru::platform {

namespace {

struct Fence {
    std::mutex mutex;
    std::optional<std::string> root;
};

Fence& fence() {
    // Not deleted, so the mutex still exists for code running during process exit.
    static auto* state = new Fence;
    return *state;
}

bool refuse(std::string_view path) {
    logLine("sandbox", "write refused outside the fixture home: " + std::string(path));
    return false;
}

} // namespace

void fenceWritesTo(std::optional<std::string> root) {
    Fence& state = fence();
    std::lock_guard lock(state.mutex);
    state.root = std::move(root);
}

std::optional<std::string> writeFence() {
    Fence& state = fence();
    std::lock_guard lock(state.mutex);
    return state.root;
}

bool fenceAdmits(int folder, std::string_view path) {
    auto root = writeFence();
    if (!root) return true;
    auto where = pathOfDescriptor(folder);
    return where && isSameOrInside(*where, *root) ? true : refuse(path);
}

bool fenceAdmitsPath(std::string_view path) {
    auto root = writeFence();
    if (!root) return true;
    std::string current = withoutTrailingSlashes(path);
    char buffer[PATH_MAX];
    // With /fix/a the deepest existing folder, /fix/a/b/c is judged by /fix/a.
    while (!current.empty() && current != "/") {
        if (::realpath(current.c_str(), buffer)) return isSameOrInside(buffer, *root) ? true : refuse(path);
        current = parentPath(current);
    }
    return refuse(path);
}

} // namespace daziru::platform
