#pragma once

#include "VuzavoVuzeraz/Shell/ModuleNavigator.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <vector>

namespace vuzavo {

class FullCareContributor;

// The Full Care model over the contributing module models. Full Care itself is not built yet: the
// model stays in its ready phase, keeps its contributors in order and never drives the Cleanup
// scan.
class FullCareModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { ready, scanning, reviewing, running, finished };

    FullCareModel(std::vector<FullCareContributor*> contributors, ModuleNavigator& navigation,
                  Scheduler& scheduler = Scheduler::main());

    const std::vector<FullCareContributor*>& contributors() const { return contributors_; }
    ModuleNavigator& navigation() const { return navigation_; }
    Phase phase() const { return phase_; }
    // Full Care is scanning or running, and drives the Cleanup scan model itself.
    bool isDriving() const { return phase_ == Phase::scanning || phase_ == Phase::running; }

    // With the Full Care hook on and the phase ready, starts a combined scan 0.7 s later.
    void applyLaunchHook(bool fullCare);
    // The combined scan. Not built yet: it does nothing.
    void startScan() {}

private:
    std::vector<FullCareContributor*> contributors_;
    ModuleNavigator& navigation_;
    TaskScope tasks_;
    Phase phase_ = Phase::ready;
};

} // namespace vuzavo
