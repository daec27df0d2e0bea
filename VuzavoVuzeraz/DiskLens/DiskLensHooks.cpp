// DiskLensModel: the hooks of scripted runs. Launch hooks run once when the screen is first
// shown; tree hooks after every finished scan. Each acts through the operations a user triggers.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <algorithm>
#include <memory>

namespace vuzavo {

using daziru::platform::logLine;

// The flag is raised before any hook is read, so later calls return at once even if no hook was
// set. CROSS, SCAN and PICKER count by presence alone; their values are not looked at. The volume
// and the crossing choice are written here and now, so they are in place when the timer reaches
// startScan.
void DiskLensModel::applyLaunchHooks() {
    if (hooksApplied_) return;
    hooksApplied_ = true;
    auto volumeName = services_.hooks->value("DAZIRU_LENS_VOLUME");
    bool cross = services_.hooks->value("DAZIRU_LENS_CROSS").has_value();
    bool scan = services_.hooks->value("DAZIRU_LENS_SCAN").has_value();
    bool picker = services_.hooks->value("DAZIRU_LENS_PICKER").has_value();
    if (volumeName) {
        auto found =
            std::find_if(volumes_.begin(), volumes_.end(), [&](const LensVolume& v) { return v.name == *volumeName; });
        // An unknown volume name leaves the current choice as it is.
        if (found != volumes_.end()) {
            write(volume_, *found);
        }
    }
    if (cross) {
        write(crossesVolumes_, true);
    }
    if (scan) tasks_.after(0.6, [this] { startScan(); });
    // The picker waits until 2.5 s when a scan is asked for, because startScan, running at 0.6 s,
    // closes the picker.
    if (picker) tasks_.after(scan ? 2.5 : 0.5, [this] { setPickerOpen(true); });
}

const DiskLensModel::DiskNode* DiskLensModel::node(std::string_view relativePath) const {
    // Null until a scan has finished. The result points into tree_ and must not be kept past the
    // next clearTree.
    if (!tree_) return nullptr;
    const DiskNode& root = tree_->root();
    if (relativePath.empty()) return &root;
    std::string rootPath = root.path();
    std::string path = rootPath == "/" ? "/" + std::string(relativePath) : rootPath + "/" + std::string(relativePath);
    return root.node(path);
}

namespace {

// Empty pieces are dropped, so "a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> parts(std::string_view text) {
    std::vector<std::string> result;
    while (!text.empty()) {
        auto slash = text.find('/');
        auto piece = text.substr(0, slash);
        if (!piece.empty()) result.emplace_back(piece);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return result;
}

// The count must not exceed the number of pieces. For "a", "b", "c" and a count of 2 the result is
// "a/b"; the first piece gets no slash.
std::string joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += (i ? "/" : "") + pieces[i];
    return path;
}

} // namespace

// The timers share one script through a shared_ptr, so it lives as long as a step is pending.
// focusStep counts the folders already tried.
struct DiskLensModel::HookScript {
    std::optional<std::string> hover;
    std::vector<std::string> select;
    std::optional<std::string> action;
    std::optional<std::string> pointer;
    std::optional<std::string> click;
    std::vector<std::string> focusParts;
    std::size_t focusStep = 0;
};

void DiskLensModel::applyTreeHooks() {
    auto script = std::make_shared<HookScript>();
    auto focus = services_.hooks->value("DAZIRU_LENS_FOCUS");
    script->hover = services_.hooks->value("DAZIRU_LENS_HOVER");
    script->select = services_.hooks->list("DAZIRU_LENS_SELECT");
    script->action = services_.hooks->value("DAZIRU_LENS_ACTION");
    script->pointer = services_.hooks->value("DAZIRU_LENS_POINTER");
    script->click = services_.hooks->value("DAZIRU_LENS_CLICK");
    if (!focus && !script->hover && !script->action && script->select.empty() && !script->pointer && !script->click) {
        return;
    }
    if (focus) script->focusParts = parts(*focus);
    // Timers carry the steps, so user input can interleave with a running sequence.
    tasks_.after(1.2, [this, script] { hookFocus(script); });
}

// Goes one folder deeper per call. For "a/b" it zooms to "a", then to "a/b", and the third call
// finds no step left and hands over to hookRest. A missing folder ends the descent early, but the
// rest still runs.
void DiskLensModel::hookFocus(const std::shared_ptr<HookScript>& script) {
    if (script->focusStep >= script->focusParts.size()) {
        hookRest(script);
        return;
    }
    std::string prefix = joined(script->focusParts, ++script->focusStep);
    const DiskNode* found = node(prefix);
    if (!found) {
        logLine("lens", "hook focus not found " + prefix);
        hookRest(script);
        return;
    }
    zoom(*found);
    // The next step waits for the zoom plus 250 ms. The zoom drops its transition 40 ms after its
    // end, so that is gone before the next one starts.
    auto milliseconds = static_cast<long long>(zoomDuration() * 1000) + 250;
    tasks_.after(static_cast<double>(milliseconds) / 1000, [this, script] { hookFocus(script); });
}

void DiskLensModel::hookRest(const std::shared_ptr<HookScript>& script) {
    for (const auto& path : script->select) {
        const DiskNode* found = node(path);
        // toggle returns silently for a node it refuses, so the checks are made here to get a log
        // line. A path already selected is logged too, not toggled a second time.
        if (found && isSelectable(*found) && !hasMarkedAncestor(*found) && !selection_.contains(*found)) {
            toggle(*found);
        } else {
            logLine("lens", "hook cannot select " + path);
        }
    }
    if (script->hover) {
        const DiskNode* found = node(*script->hover);
        std::optional<int> arc;
        if (found && layout_) {
            // Small nodes may have no arc in the chart; without one there is nothing to hover.
            if (auto entry = layout_->indexByNode.find(found); entry != layout_->indexByNode.end()) arc = entry->second;
        }
        if (arc) {
            Transaction change(changes_);
            write(pretendHover_, arc);
            write(hoveredNode_, found);
            rowHoverFromChart_ = true;
            write(hoveredRow_, rowFor(*found));
        } else {
            logLine("lens", "hook hover has no segment " + *script->hover);
        }
    }
    if (auto point = offset(script->pointer)) {
        write(pretendPointer_, std::optional<LensPoint>(*point));
    }
    double wait = 0;
    if (auto point = offset(script->click)) {
        // A click pushes the action back: removal is then requested at 0.4 + 0.6 = 1.0 s instead
        // of 0.6 s, and confirmed 1.8 s after that.
        wait = 0.4;
        tasks_.after(wait, [this, point] { write(pretendClick_, std::optional<LensPoint>(*point)); });
    }
    if (!script->action) return;
    // Selection, hover and click work on live data as well; the removal step alone needs the
    // fixture.
    if (!Sandbox::isFixture()) {
        logLine("lens", "DAZIRU_LENS_ACTION ignored, it only works together with DAZIRU_HOME");
        return;
    }
    // Any value but "run" stops at the request and leaves it unconfirmed.
    bool run = *script->action == "run";
    tasks_.after(wait + 0.6, [this, run] {
        requestRemoval();
        if (run) tasks_.after(1.8, [this] { confirm(); });
    });
}

} // namespace vuzavo
