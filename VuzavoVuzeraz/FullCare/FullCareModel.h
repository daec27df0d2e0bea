#pragma once

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/FullCare/FullCarePhase.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/ModuleNavigator.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// What the Full Care model does outside itself, chosen once when it is made. Entries left empty
// take the live ones.
struct FullCareServices {
    using Speak =
        std::function<std::optional<double>(const std::string& group, const std::string& trigger, bool interrupt)>;
    Scheduler* scheduler = nullptr;
    Speak speak;
    std::function<void()> tick;        // one interface tick per finding

    static FullCareServices live();
};

// What one contributor runs in Full Care once every path counts once: its safe items less what an
// earlier contributor's items remove, and the paths it leaves out for that.
struct FullCareShare {
    FullCareContributor* contributor = nullptr;
    std::vector<FullCareRunItem> items;
    std::set<std::string> leaveOut;
};

// The Full Care module: one combined scan over the contributing module models (their scans
// overlap and the whole lasts at least 2.6 s), what they declare safe, one confirmation, and one
// run of the safe removals contributor after contributor. Main thread only; the contributors
// answer on the main thread too. A contributor that never answers is given up after a time-out,
// so the model always comes back to a phase the user can act in.
//
// `changed()` follows every step that changed an observed value (phase, states, confirmation,
// results); `contributorChanged()` relays the contributors' own change signals (live bytes, safe
// items), so the screen follows them without knowing their types.
class FullCareModel : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumScanSeconds = 2.6;
    // How long a contributor's scan or run may take before it counts as unavailable or failed.
    static constexpr double scanTimeout = 120;
    static constexpr double runTimeout = 600;

    FullCareModel(std::vector<FullCareContributor*> contributors, ModuleNavigator& navigation,
                  FullCareServices services = {}, QObject* parent = nullptr);
    ~FullCareModel() override;

    const std::vector<FullCareContributor*>& contributors() const { return contributors_; }
    ModuleNavigator& navigation() const { return navigation_; }

    // Observed state.
    FullCarePhase phase() const { return phase_; }
    const std::map<AppModule, FullCareState>& states() const { return states_; }
    // The entry of a module; idle when it has none.
    FullCareState state(AppModule module) const;
    bool isConfirming() const { return isConfirming_; }
    const std::map<AppModule, FullCareRunResult>& results() const { return results_; }
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Derived values. A path that two contributors would remove counts for the first of them only
    // (the contributors' order; paths compared with their folders' links resolved), so what is
    // promised is what is run. The shares are worked out once per change of the contributors'
    // items: a contributor's change signal drops them.
    const std::vector<FullCareShare>& shares() const;
    std::vector<FullCareRunItem> safeItems() const;
    std::int64_t safeBytes() const;
    std::int64_t safeBytes(const FullCareContributor& contributor) const;
    std::vector<std::string> warnings() const;
    // What the contributors found in bytes (live bytes while scanning, byte findings once
    // finished), a place that two of them found counting once, as the safe items do.
    std::int64_t foundBytes() const;
    // After a run: what a contributor that did not run still holds of its byte finding, less what
    // the run removed of the places it found. None for a contributor that ran or found no bytes.
    std::optional<std::int64_t> leftBytes(AppModule module) const;
    int failed() const;
    // After a run: the contributors whose tiles still show a finding above zero (a count, which
    // the safe run leaves, or the bytes a contributor that did not run still holds), in
    // contributor order. Empty in every other phase.
    std::vector<AppModule> findingsLeft() const;
    // After a run: every byte it removed, and of them what lies in the Trash.
    FullCareRunResult runTotal() const;
    // Scanning or running: Full Care drives the Cleanup scan model, whose own voice lines stay
    // silent meanwhile.
    bool isDriving() const { return phase_ == FullCarePhase::scanning || phase_ == FullCarePhase::running; }
    // Some contributor finished with bytes or a count above zero.
    bool foundSomething() const;

    // From ready, result or done, not while confirming: a new combined scan.
    void startScan();
    // In result with something safe: opens the confirmation.
    void requestRun();
    // In result while confirming with something safe: runs the contributors that have safe items.
    void confirmRun();
    void cancelRun();

signals:
    void changed();
    void contributorChanged();

private:
    using Transaction = ModelChanges<Animation>::Transaction;
    struct Scan;
    struct Answer;

    void publish() { emit changed(); }
    void setPhase(FullCarePhase phase);
    void runScanTask(double start);
    void contributorAnswered(const std::shared_ptr<Scan>& scan, std::size_t index, FullCareFinding finding);
    void endScan(double start);
    void runStep(std::shared_ptr<std::vector<FullCareShare>> runners, std::size_t index);
    std::vector<FullCareShare> shareOut(const std::vector<std::vector<FullCareRunItem>>& offered) const;
    void measureLeft(const std::vector<FullCareShare>& runners);

    std::vector<FullCareContributor*> contributors_;
    ModuleNavigator& navigation_;
    FullCareServices services_;
    TaskScope tasks_;

    FullCarePhase phase_ = FullCarePhase::ready;
    std::map<AppModule, FullCareState> states_;
    bool isConfirming_ = false;
    std::map<AppModule, FullCareRunResult> results_;
    std::map<AppModule, std::int64_t> left_; // set with the done phase

    // Per contributor: whether it announces its changes, and the items the shares were worked out
    // from. A contributor without a change signal is asked again on each read and compared.
    std::vector<bool> announces_;
    mutable std::vector<std::vector<FullCareRunItem>> offered_;
    mutable std::optional<std::vector<FullCareShare>> shares_;

    ModelChanges<Animation> changes_{[this] { publish(); }};
};

} // namespace vuzavo
