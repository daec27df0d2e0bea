#pragma once

// Why this header is wide: every public function here is one of the Cleanup scan's own
// operations (the scan, the category and item choices, the clean and its pacing, and the Full
// Care contribution). The remembered choices live in SelectionStore and the launch hooks are
// played by the frame's scripted run.

#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/CleanupHooks.h"
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"
#include "VuzavoVuzeraz/Shell/CleaningReadout.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

class SoundEngine;

// One item whose removal failed in the last clean.
struct FailedItem {
    std::string id; // category id, "|" and item id
    std::string categoryID;
    std::string title; // as the cleaner reported it
    CleanFailure reason = CleanFailure::other;
    // The item's subtitle, which tells apart items of one title (a program's "Cache", "Code Cache"
    // and "GPUCache").
    std::optional<std::string> subtitle;

    bool operator==(const FailedItem&) const = default;
};

// What the scan model does to the system, chosen once when it is made. `live()` is the real
// machine (or the fixture home); tests replace single entries.
struct ScanServices {
    using Measure = std::function<std::optional<MeasureResult>(const ScanCategory&, const CategoryScanner::Progress&,
                                                               std::stop_token)>;
    // Plans the selected items of the targets and removes them; one outcome per planned item.
    using Clean = std::function<std::vector<CleanOutcome>(const std::vector<ScanCategory>&)>;

    Scheduler* scheduler = nullptr;
    SoundEngine* sound = nullptr;
    // Where selections are remembered outside a fixture home; null for the user's settings file.
    daziru::platform::UserDefaults* selections = nullptr;
    std::function<bool()> fullDiskAccess;
    std::function<bool(const ScanCategory&)> exists;
    Measure measure; // runs on a worker thread
    Clean clean;     // runs on a worker thread
    std::function<std::vector<std::string>()> runningTools;
    std::function<void()> alignmentFeedback; // a selection changed
    std::function<void()> finishFeedback;    // a clean ended
    // The launch hooks the model reads itself, parsed once by the frame.
    CleanupHooks hooks;

    static ScanServices live();
};

// The Cleanup module's state: the categories with their measurements and selections, the scan
// that measures them and the clean that removes the selected items. One per process, used on
// the main thread; the file system work runs on worker threads and comes back by posts.
//
// Every change is published at the end of the step that made it: `changed()` when a stored value
// really changed (a write of an equal value notifies nobody), `phaseChanged()` on a new phase and
// the three narrow signals when their value moved; `animation()` tells the views how the change
// animates.
class ScanModel : public QObject, public SpokenScan, public FullCareContributor, public CleaningReadout {
    Q_OBJECT
public:
    explicit ScanModel(ScanServices services = ScanServices::live(), QObject* parent = nullptr);
    ~ScanModel() override;

    // Observed state.
    ScanPhase phase() const override { return phase_; }
    const std::vector<ScanCategory>& categories() const { return categories_; }
    // Bytes the clean animation still shows as left to remove.
    std::int64_t cleaningRemaining() const override { return cleaningRemaining_; }
    // The planned bytes while cleaning, the freed bytes after it.
    std::int64_t freedTotal() const { return freedTotal_; }
    // Of the freed bytes of the last clean, those moved to the Trash: freed on the disk only once
    // the Trash is emptied.
    std::int64_t trashedTotal() const { return trashedTotal_; }
    // The found bytes the last clean left in place (not selected, or failed); what it moved into
    // the Trash is not among them, though the Trash's row counts it afterwards.
    std::int64_t keptTotal() const { return keptTotal_; }
    // Failures of the last clean, by title.
    const std::vector<FailedItem>& failures() const { return failures_; }
    bool emptiedTrash() const override { return emptiedTrash_; }
    // The last clean removed something other than to the Trash.
    bool cleanedPermanently() const { return cleanedPermanently_; }
    // When the last clean started, on the scheduler's clock.
    std::optional<double> cleaningStart() const override { return cleaningStart_; }
    // Ids of the categories being cleaned, in the order they are pulled into the swirl.
    const std::vector<std::string>& cleaningTargets() const { return cleaningTargets_; }
    // Categories of the current scan of which no root could be read.
    int deniedCount() const { return deniedCount_; }
    // Categories the current scan measures.
    int scanCount() const { return scanCount_; }
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    const std::optional<std::string>& detailID() const { return detailID_; }
    bool isConfirming() const { return isConfirming_; }
    // Developer tools that run, shown as a warning in the confirmation.
    const std::vector<std::string>& runningTools() const { return runningTools_; }
    double cleaningDuration() const override { return cleaningDuration_; }
    // Per target, the relative sizes of its largest selected items for the removal effect.
    const std::map<std::string, std::vector<double>>& cleaningBursts() const override { return cleaningBursts_; }

    // How the latest published change animates; none when it does not. Views read it in their
    // slots and shorten it under reduced motion.
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Derived values.
    std::int64_t total() const;
    std::int64_t totalBytes() const override { return total(); }
    std::int64_t largest() const;
    std::int64_t selectedTotal() const;
    // Visible, finished, unlocked categories that are measured by themselves.
    int finishedCount() const;
    int foundCount() const;
    // Categories with selected bytes, in list order.
    std::vector<ScanCategory> selectedCategories() const;
    // The selected categories that are preselected in the catalogue: what Full Care cleans.
    std::vector<ScanCategory> safeCategories() const;
    std::int64_t safeTotal() const;
    // The selected categories not removed to the Trash.
    std::vector<ScanCategory> permanentCategories() const;
    SelectionState overallSelection() const;
    // Scanning: the finished share; done: the selected share of what was found; cleaning: the
    // share still to remove. Not clamped.
    double progress() const override;

    // The first category with this id.
    const ScanCategory* category(std::string_view id) const;

    // Scanning.
    // Only in phase ready: measures every category present, 0.14 s apart, and enters done 0.45 s
    // after the last one finished.
    void startScan();
    // Re-reads full disk access; when it arrives after a scan, measures the locked categories.
    void refreshAccess();
    // Brings the model to a finished scan from any phase (waiting for a running clean, resetting
    // a finished one); `done` runs once the scan is done.
    void scanFresh(std::function<void()> done = {});
    void openDetails(const std::string& categoryID);
    void closeDetails();

    // Selection (phase done only); every change is remembered per category.
    void toggleCategory(const std::string& categoryID);
    // The given items (every item when `ids` is absent) of one category.
    void setItems(const std::string& categoryID, const std::optional<std::set<std::string>>& ids, bool selected);
    void toggleItem(const std::string& itemID, const std::string& categoryID);
    void setAll(bool selected);
    // Writes the remembered choices now instead of at the end of their burst.
    void flushSelections();

    // Cleaning.
    void requestCleaning();
    void confirmCleaning();
    void cancelCleaning();
    // Cleans the safe categories without confirmation (phase done only); `done` runs when the
    // clean is over, or at once when there is nothing safe to clean. False when it cleans nothing.
    // The items at or inside a path of `leaveOut` stay where they are (another module removes them).
    bool cleanSafeSelection(std::function<void()> done = {}, const std::set<std::string>& leaveOut = {});
    // From done or clean back to ready with the fresh catalogue.
    void reset();

    // Full Care: a fresh scan's total, the safe categories as run items (largest first), the
    // running-tools warning, and a clean of the safe selection.
    AppModule fullCareModule() const override { return AppModule::cleanup; }
    RGB fullCareTint() const override { return {0.22, 0.92, 1.0}; }
    std::string fullCareCaption() const override { return "fullcare.captionCleanup"; }
    std::int64_t fullCareLiveBytes() const override { return total(); }
    std::vector<FullCarePath> fullCareFoundPaths() const override;
    void fullCareScan(std::function<void(FullCareFinding)> done) override;
    std::vector<FullCareRunItem> fullCareSafeItems() const override;
    std::vector<std::string> fullCareWarnings() const override;
    void fullCareRunSafe(const std::set<std::string>& leaveOut, std::function<void(FullCareRunResult)> done) override;

signals:
    void changed();
    void phaseChanged(vuzavo::ScanPhase from, vuzavo::ScanPhase to);
    void progressChanged();
    void selectedTotalChanged();
    void deniedCountChanged();

private:
    using Transaction = ModelChanges<Animation>::Transaction;
    struct Pacing;

    template <typename T>
    void write(T& field, std::type_identity_t<T> value) {
        changes_.write(field, std::move(value));
    }
    void updateCategory(std::string_view id, const std::function<void(ScanCategory&)>& change);
    ScanCategory* mutableCategory(std::string_view id);
    void selectWhole(const std::string& categoryID, bool selected);
    // Emits the signals of a step that changed something.
    void publish();
    void setPhase(ScanPhase phase);

    // Starts measuring a copy of the category; `finished` runs once its result is stored.
    void measure(const ScanCategory& category, std::function<void()> finished);
    void reportPartial(const std::string& id, std::int64_t bytes, unsigned long generation);
    void finish(const std::string& id, const std::optional<MeasureResult>& result, unsigned long generation,
                const std::function<void()>& finished);
    void store(std::vector<ScanItem> items, const std::string& id, bool denied);
    void scanStep(std::shared_ptr<const std::vector<ScanCategory>> list, std::size_t index, unsigned long generation);
    void scanMeasured(unsigned long generation);
    void completeScan();
    void measureUnlocked(std::vector<ScanCategory> locked, unsigned long generation);
    void sortBySize();
    // Results of measurements still running are dropped from now on.
    void newGeneration();

    void startCleaning(const std::vector<ScanCategory>& targets, const std::set<std::string>& leaveOut = {});
    bool paceStep(const std::shared_ptr<Pacing>& pacing);
    void finishCleaning(const std::shared_ptr<Pacing>& pacing);
    void pullIntoDaziru(const std::string& id);
    void apply(const std::vector<CleanOutcome>& outcomes, const std::vector<ScanCategory>& before,
               const std::set<std::string>& cleaned);

    ScanServices services_;
    Scheduler& scheduler_;
    SoundEngine& sound_;
    SelectionStore selection_;
    TaskScope tasks_;

    ScanPhase phase_ = ScanPhase::ready;
    std::vector<ScanCategory> categories_;
    std::int64_t cleaningRemaining_ = 0;
    std::int64_t freedTotal_ = 0;
    std::int64_t trashedTotal_ = 0;
    std::int64_t keptTotal_ = 0;
    std::vector<FailedItem> failures_;
    bool emptiedTrash_ = false;
    bool cleanedPermanently_ = false;
    std::optional<double> cleaningStart_;
    std::vector<std::string> cleaningTargets_;
    int deniedCount_ = 0;
    int scanCount_ = 0;
    bool hasFullDiskAccess_ = false;
    std::optional<std::string> detailID_;
    bool isConfirming_ = false;
    std::vector<std::string> runningTools_;
    double cleaningDuration_ = 3.6;
    std::map<std::string, std::vector<double>> cleaningBursts_;

    // The latest scan and clean, for the callers that wait on them.
    bool scanRunning_ = false;
    bool cleanRunning_ = false;
    std::vector<std::function<void()>> scanWaiters_;
    std::vector<std::function<void()>> cleanWaiters_;
    std::size_t scanPending_ = 0; // measurements of the running scan not yet stored
    bool scanStarted_ = false;    // every measurement of the running scan has been started

    // Measurements carry the generation they started in; a scan, a clean or a reset starts a new
    // one, so a late result can neither overwrite a clean's results nor land in a fresh catalogue.
    unsigned long generation_ = 0;
    std::stop_source measuring_;

    // Publishing.
    ModelChanges<Animation> changes_{[this] { publish(); }};
    ScanPhase publishedPhase_ = ScanPhase::ready;
    double publishedProgress_ = 0;
    std::int64_t publishedSelectedTotal_ = 0;
    int publishedDeniedCount_ = 0;
};

} // namespace vuzavo
