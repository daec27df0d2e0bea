// ScriptedRun: the Disk Lens screen's scripted run.
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

#include <algorithm>
#include <memory>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

// Steps a DiskLensModel through a scripted session driven by two signals. The first appearance
// sets the volume and may start a scan or open the picker; each finished scan walks the focus path
// one zoom at a time, then applies choices, pretend input and the removal. lensFocus reschedules
// itself until the path ends or a node is missing, and both ways lead to lensRest. The record in
// lens_ holds the model, the hooks and the flag for the first appearance.
std::string joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += (i ? "/" : "") + pieces[i];
    return path;
}

} // namespace

struct ScriptedRun::Lens {
    DiskLensModel& model;
    LensHooks hooks;
    bool shown = false; // the first showing's hooks ran
};

void ScriptedRun::drive(DiskLensModel& model, LensHooks hooks) {
    auto& run = *lens_.emplace_back(std::make_shared<Lens>(Lens{model, std::move(hooks)}));
    // Only this handler is limited to one run; the scanned handler below repeats its sequence
    // after every scan.
    connections_.push_back(QObject::connect(&model, &DiskLensModel::appeared, [this, &run] {
        if (run.shown) return;
        run.shown = true;
        lensShown(run);
    }));
    connections_.push_back(QObject::connect(&model, &DiskLensModel::scanned, [this, &run] {
        if (!run.hooks.afterScan()) return;
        // Timers carry the steps, so user input can interleave with a running sequence.
        const std::string focus = run.hooks.focus.value_or("");
        const auto pieces = daziru::platform::pathComponents(focus);
        // Shared because each zoom timer captures the list again for the step after it. An empty
        // list makes lensFocus go straight to lensRest.
        auto steps = std::make_shared<std::vector<std::string>>(pieces.begin(), pieces.end());
        tasks_.after(1.2, [this, &run, steps] { lensFocus(run, steps, 0); });
    }));
}

void ScriptedRun::lensShown(Lens& run) {
    DiskLensModel& model = run.model;
    const LensHooks& hooks = run.hooks;
    if (hooks.volume) {
        const auto& volumes = model.volumes();
        auto found = std::find_if(volumes.begin(), volumes.end(),
                                  [&](const LensVolume& volume) { return volume.name == *hooks.volume; });
        if (found != volumes.end()) model.choose(*found);
    }
    // The model offers a toggle, so the current state is checked first; otherwise a model already
    // crossing volumes would be switched back.
    if (hooks.cross && !model.crossesVolumes()) model.toggleCrossVolumes();
    if (hooks.scan) tasks_.after(0.6, [&model] { model.startScan(); });
    // With a scan requested, the picker opens 1.9 s after the scan starts (2.5 - 0.6).
    if (hooks.picker) tasks_.after(hooks.scan ? 2.5 : 0.5, [&model] { model.setPickerOpen(true); });
}

void ScriptedRun::lensFocus(Lens& run, const std::shared_ptr<std::vector<std::string>>& steps, std::size_t step) {
    if (step >= steps->size()) {
        lensRest(run);
        return;
    }
    // The path grows by one piece per step: for the pieces a, b, c and step 1 this is "a/b".
    std::string prefix = joined(*steps, step + 1);
    const auto* found = run.model.node(prefix);
    if (!found) {
        logLine("lens", "hook focus not found " + prefix);
        // A missing piece ends the walk at the last node reached, but the choices and the removal
        // still follow.
        lensRest(run);
        return;
    }
    run.model.zoom(*found);
    // Waits out the zoom animation plus 250 ms before the next step. A zoom of 0.5 s gives 750 ms,
    // so 0.75 s.
    auto milliseconds = static_cast<long long>(run.model.zoomDuration() * 1000) + 250;
    tasks_.after(static_cast<double>(milliseconds) / 1000,
                 [this, &run, steps, step] { lensFocus(run, steps, step + 1); });
}

void ScriptedRun::lensRest(Lens& run) {
    DiskLensModel& model = run.model;
    const LensHooks& hooks = run.hooks;
    for (const auto& path : hooks.select) {
        const auto* found = model.node(path);
        // Refused like a click would be: not selectable, already marked, or under a mark.
        if (found && model.isSelectable(*found) && !model.selection().contains(found)) {
            model.toggle(*found);
            // Checked again after the toggle, since the model may not have taken the node; that
            // case falls through to the log line.
            if (model.selection().contains(found)) continue;
        }
        logLine("lens", "hook cannot select " + path);
    }
    if (hooks.hover) {
        const auto* found = model.node(*hooks.hover);
        if (!found || !model.pretendHover(*found)) logLine("lens", "hook hover has no segment " + *hooks.hover);
    }
    if (hooks.pointer) model.pretendPointer(*hooks.pointer);
    double wait = 0;
    if (auto point = hooks.click) {
        wait = 0.4;
        tasks_.after(wait, [&model, point = *point] { model.pretendClick(point); });
    }
    if (!hooks.action) return;
    if (!Sandbox::isFixture()) {
        logLine("lens", "DAZIRU_LENS_ACTION ignored, it only works together with DAZIRU_HOME");
        return;
    }
    const bool confirm = *hooks.action == "run";
    // The removal request follows a pretend click by 0.6 s: 1.0 s from here with a click, 0.6 s
    // without. A confirmation comes 1.8 s after the request.
    tasks_.after(wait + 0.6, [this, &model, confirm] {
        model.requestRemoval();
        if (confirm) tasks_.after(1.8, [&model] { model.confirm(); });
    });
}

} // namespace vuzavo
