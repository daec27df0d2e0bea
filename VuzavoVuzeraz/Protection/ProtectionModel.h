#pragma once

// Why this header is wide: two tabs (the browsers' privacy traces and the start-up findings) with
// their scans, the trust list and one clean-up with its confirmation and result are the module's
// own operations. The choices live in ProtectionSelection; what may be chosen depends on the scan,
// the running browsers and the trust list, so the model keeps the rules that read them.

#include "DaziruPrivacy/CleanupPlan.h"
#include "DaziruPrivacy/Models.h"
#include "DaziruPrivacy/Persistence.h"
#include "DaziruPrivacy/PrivacyExecutor.h"
#include "DaziruPrivacy/TraceScanner.h"
#include "DaziruPrivacy/TrustList.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Protection/ProtectionEnvironment.h"
#include "VuzavoVuzeraz/Protection/ProtectionIcons.h"
#include "VuzavoVuzeraz/Protection/ProtectionSelection.h"
#include "VuzavoVuzeraz/Protection/ProtectionText.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

enum class ProtectionTab { privacy, malware };
enum class ProtectionJob { privacy, malware };
std::string_view rawValue(ProtectionTab tab);
std::string_view rawValue(ProtectionJob job);
std::optional<ProtectionTab> protectionTabFromRawValue(std::string_view raw);

// What one scan gathers off the main thread, handed to the model whole.
struct ProtectionSnapshot {
    std::vector<daziru::privacy::BrowserReport> browsers;
    std::vector<daziru::privacy::TraceReport> traces;
    daziru::privacy::ProtectionReport report; // without trust marks
    std::int64_t thumbnailFiles = 0;
    std::set<std::string> adminFindings; // findings whose removal needs administrator rights
};

// What a privacy selection promises: the bytes it moves to the Trash or frees, and the entries it
// deletes from databases that keep their files (and so free no bytes that can be promised).
struct ProtectionFigures {
    std::int64_t bytes = 0;
    std::int64_t entries = 0;
    bool operator==(const ProtectionFigures&) const = default;
};

struct ProtectionPlanLine {
    std::string id; // category or trace raw value, or the remediation step's index
    std::string symbol;
    QString text;
    std::optional<QString> detail;
    std::optional<std::int64_t> bytes;
    std::optional<std::int64_t> entries; // in place of bytes: entries deleted from a database
    bool isPath = false;
    bool operator==(const ProtectionPlanLine&) const = default;
};

struct ProtectionPlanGroup {
    std::string id; // "<browser>/<profile>", "traces", or the finding id
    QString title;
    std::optional<QString> subtitle;
    std::optional<daziru::privacy::Browser> browser;
    std::string symbol;
    std::optional<ProtectionText::Level> level;
    std::vector<ProtectionPlanLine> lines;
    ProtectionFigures figures;
    bool operator==(const ProtectionPlanGroup&) const = default;
};

// The plan waiting for confirmation; a frozen copy.
struct ProtectionPending {
    ProtectionJob job = ProtectionJob::privacy;
    daziru::privacy::PrivacyCleanupPlan plan;
    std::vector<ProtectionPlanGroup> groups;
    bool hasPermanent = false;      // rows deleted or the thumbnail cache reset: no way back
    bool hasRows = false;           // browser entries deleted
    bool hasThumbnailReset = false; // the thumbnail cache reset
    bool hasTrash = false;
    ProtectionFigures figures; // the privacy plan's whole promise, as the side panel counts it
    bool operator==(const ProtectionPending&) const = default;
};

// A group of a run that failed, and why, in words.
struct ProtectionFailure {
    QString title;
    QString reason;
    bool operator==(const ProtectionFailure&) const = default;
};

struct ProtectionResult {
    ProtectionJob job = ProtectionJob::privacy;
    std::int64_t freed = 0;
    std::int64_t trashed = 0; // of `freed`, what was moved to the Trash
    int groups = 0;           // the groups the confirmation showed that the run acted on
    int done = 0;             // those whose every action succeeded
    // The run's groups by title (a profile's category, a trace set, a threat): a confirmed group
    // may be done in part, these are done or not.
    int parts = 0;
    int partsDone = 0;
    int stepsDone = 0;            // actions that succeeded
    std::int64_t records = 0;     // rows deleted
    int trashedItems = 0;         // files and folders moved to the Trash
    QString firstFailure;         // "<what>: <reason>" of the first step that failed; empty without
    std::vector<QString> refused; // browsers that were running, each once
    std::vector<QString> needsAdmin;
    std::vector<QString> failed;
    std::vector<ProtectionFailure> failures; // the groups of `failed`, each with every reason once
    bool operator==(const ProtectionResult&) const = default;

    // Not one action succeeded.
    bool nothingDone() const { return groups > 0 && done == 0 && stepsDone == 0; }
    // Something was done and something not.
    bool partlyDone() const { return !nothingDone() && partsDone < parts; }
};

// What the protection model does besides the environment; entries left empty take the live ones.
struct ProtectionServices {
    using Speak =
        std::function<std::optional<double>(const std::string& group, const std::string& trigger, bool interrupt)>;
    Scheduler* scheduler = nullptr;
    Speak speak;
    std::function<void()> whoosh;
    std::function<void()> impact;
    std::function<void()> finishFeedback;
    std::function<void()> alignmentFeedback;
    std::function<void(double seconds)> glitch; // the screen glitches for that long from now
    std::function<bool()> reducedMotion;
    std::shared_ptr<daziru::privacy::TrustListStorage> trustStorage;

    static ProtectionServices live();
};

// The Protection module's state: one scan of browsers, traces and start-up items, the user's
// selections, and the single pending, working or result state of a clean-up. Main thread only;
// the engines run on worker threads and their results come back by posts. `changed()` follows
// every step that changed an observed value; `animation()` tells how the views animate it.
class ProtectionModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    using Browser = daziru::privacy::Browser;
    using BrowserReport = daziru::privacy::BrowserReport;
    using ProfileReport = daziru::privacy::ProfileReport;
    using CategoryReport = daziru::privacy::CategoryReport;
    using TraceReport = daziru::privacy::TraceReport;
    using TraceCategory = daziru::privacy::TraceCategory;
    using PersistenceFinding = daziru::privacy::PersistenceFinding;
    using BrowserCategoryKey = daziru::privacy::BrowserCategoryKey;

    explicit ProtectionModel(ProtectionEnvironment environment = ProtectionEnvironment::make(),
                             ProtectionServices services = {}, QObject* parent = nullptr);
    ~ProtectionModel() override;

    const ProtectionEnvironment& environment() const { return environment_; }
    ProtectionIcons& icons() { return icons_; }

    // Observed state.
    ProtectionTab tab() const { return tab_; }
    const std::vector<BrowserReport>& browsers() const { return browsers_; }
    const std::vector<TraceReport>& traces() const { return traces_; }
    const std::optional<daziru::privacy::ProtectionReport>& report() const { return report_; }
    std::int64_t thumbnailFiles() const { return thumbnailFiles_; }
    const std::set<std::string>& adminFindings() const { return adminFindings_; }
    bool isScanning() const { return isScanning_; }
    bool hasScanned() const { return hasScanned_; }
    // What the user has chosen; `selection(profile)` tells a profile's state.
    const ProtectionSelection& selection() const { return selection_; }
    const std::set<Browser>& quitting() const { return quitting_; }
    const std::optional<ProtectionPending>& pending() const { return pending_; }
    const std::optional<ProtectionJob>& working() const { return working_; }
    const std::optional<ProtectionResult>& result() const { return result_; }
    const std::optional<std::string>& scrollTarget() const { return scrollTarget_; }
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Unobserved state.
    const std::optional<daziru::privacy::ProtectionReport>& rawReport() const { return rawReport_; }
    bool hasScanTask() const { return scanTask_; }

    void setTab(ProtectionTab tab);
    // The privacy list scrolls to a section ("traces"); the view clears the target once there.
    void scrollTo(std::string target);
    void clearScrollTarget();

    // Scans. The screen's first appearance starts one; a second request joins the running scan
    // and `done` runs when it has been applied.
    void startIfNeeded();
    void scan(bool speak, std::function<void()> done = {});
    void rescan();

    // Derived, computed once per published state; a returned reference lasts until the next change.
    const std::vector<PersistenceFinding>& findings() const;
    const std::vector<TraceReport>& listedTraces() const;
    std::set<Browser> runningBrowsers() const;
    int threatCount() const;
    bool isBusy() const { return isScanning_ || pending_ || working_ || result_; }
    const std::set<BrowserCategoryKey>& selectableCategories() const;
    std::set<BrowserCategoryKey> effectiveCategories() const;
    std::set<TraceCategory> effectiveTraces() const;
    std::set<std::string> effectiveFindings() const;
    bool needsFullDiskAccess(ProtectionTab tab) const;
    std::optional<Browser> blockingBrowser(const PersistenceFinding& finding) const;
    int count(ProtectionText::Level level) const;
    std::vector<ProfileReport> profiles(const BrowserReport& report) const;
    std::vector<CategoryReport> categories(const ProfileReport& profile) const;
    static bool isSelectable(const TraceReport& trace);
    // What a browser's listed categories hold: bytes of what would go to the Trash, and the
    // entries deleted from databases in place.
    ProtectionFigures figures(const BrowserReport& report) const;
    // Whether the finding may be selected (not trusted, removable, no administrator rights, no
    // browser to quit first).
    bool canSelect(const PersistenceFinding& finding) const;

    // Selection.
    void toggle(const PersistenceFinding& finding);
    void toggle(const ProfileReport& profile);
    void toggle(const ProfileReport& profile, daziru::privacy::PrivacyCategory category);
    void toggle(const TraceReport& trace);
    // Everything selectable (or nothing); only the threats among the findings.
    void selectAll(bool on);
    void selectThreats();
    SelectionState selection(const ProfileReport& profile) const;
    // Bytes only of what a clean moves to the Trash or frees; a category whose entries are
    // deleted in place counts its entries instead (its database keeps its size).
    static bool clearsInPlace(const CategoryReport& category);
    std::int64_t totalBytes() const;
    std::int64_t selectedBytes() const { return selectedFigures().bytes; }
    ProtectionFigures selectedFigures() const;
    // Whether the selection's plan deletes something for good, as its confirmation will say.
    bool selectionIsPermanent() const;
    // Whether all of it is: nothing of it goes to the Trash.
    bool selectionIsAllPermanent() const;

    // Plans.
    // A request whose plan comes out empty confirms nothing: it logs why and shows it as a result.
    void request(ProtectionJob job);
    // Why a threat cannot be removed (a localised reason), or nothing when it can be.
    std::optional<QString> whyNotRemovable(const PersistenceFinding& finding) const;
    ProtectionPending privacyPending() const;
    ProtectionPending malwarePending() const;
    void cancel();
    // Display titles of action origins, by originKey().
    std::map<std::string, QString> originTitles() const;
    static std::string originKey(const daziru::privacy::ActionOrigin& origin);
    // A path for display: "~/..." inside the home folder, else whole.
    static QString displayPath(const std::string& path);

    // Run, result, browsers and trust.
    void confirm();
    void run(daziru::privacy::PrivacyCleanupPlan plan, ProtectionJob job, std::function<void(ProtectionResult)> done);
    static std::string describe(const daziru::privacy::ActionResult& result);
    // The confirmation's group of a step: a browser profile, the traces, or one finding.
    static std::string groupKey(const daziru::privacy::ActionOrigin& origin);
    static QString failureReason(const daziru::privacy::ActionFailure& failure);
    // What a run did, counted by the confirmation's groups; the lists of what stayed by the
    // titles of the steps' origins (`titles`, by originKey()), bytes by `sizes`: a trashed path's
    // size measured before the run, a cleared database's shrink (once, however many steps).
    static ProtectionResult tally(ProtectionJob job, const daziru::privacy::PrivacyExecutionReport& report,
                                  const std::map<std::string, std::int64_t>& sizes,
                                  const std::map<std::string, QString>& titles);
    void dismissResult();
    void quit(Browser browser);
    void refreshRunning(std::function<void()> done);
    void trust(const PersistenceFinding& finding);
    void revokeTrust(const PersistenceFinding& finding);

    // Full Care.
    AppModule fullCareModule() const override { return AppModule::protection; }
    RGB fullCareTint() const override { return {0.35, 1.0, 0.66}; }
    std::string fullCareCaption() const override { return "protection.captionThreats"; }
    std::int64_t fullCareLiveBytes() const override { return 0; }
    std::optional<std::string> fullCareValueText() const override;
    void fullCareScan(std::function<void(FullCareFinding)> done) override;
    void fullCareReview() override;
    std::vector<FullCareRunItem> fullCareSafeItems() const override;
    std::vector<std::string> fullCareWarnings() const override { return {}; }
    void fullCareRunSafe(const std::set<std::string>& leaveOut, std::function<void(FullCareRunResult)> done) override;
    std::vector<std::pair<ProfileReport, CategoryReport>> safeCategories() const;
    std::optional<TraceReport> safeThumbnails() const;

    // Blocking work of the scan and the run, off the main thread.
    static ProtectionSnapshot look(const ProtectionEnvironment& environment);
    static std::int64_t fileCount(const std::string& folder);
    static std::int64_t allocatedSize(const std::string& path);
    // A database's files on disk: the file with its journal and write-ahead log.
    static std::int64_t databaseSize(const std::string& path);

signals:
    void changed();
    // A scan's results are in; `spoken` for the screen's own scans (not Full Care's).
    void scanned(bool spoken);

private:
    void showNothingToDo(ProtectionJob job);
    // Sets what the pending plan's steps do with what they take: the one source of the words on
    // the side panel and in the confirmation.
    static void markFates(ProtectionPending& pending);
    // The fates of the present privacy selection's plan.
    ProtectionPending selectionFates() const;
    using Transaction = ModelChanges<Animation>::Transaction;
    // Assigns and counts a change, unless the value is equal. The derived values go first, so the
    // views that a change outside a transaction notifies at once never read stale ones.
    template <typename T>
    void write(T& field, std::type_identity_t<T> value) {
        if (field == value) return;
        derived_ = {};
        changes_.write(field, std::move(value));
    }
    template <typename T>
    void write(std::optional<T>& field, std::nullopt_t) {
        if (!field) return;
        derived_ = {};
        changes_.clear(field);
    }
    // A step of its own that names `animation`.
    template <typename T>
    void write(T& field, std::type_identity_t<T> value, std::optional<Animation> animation) {
        Transaction change(changes_, animation);
        write(field, std::move(value));
    }
    template <typename T>
    void write(std::optional<T>& field, std::nullopt_t, std::optional<Animation> animation) {
        Transaction change(changes_, animation);
        write(field, std::nullopt);
    }
    void touch(); // an in-place change

    void performScan(bool speak);
    void finishScan(ProtectionSnapshot snapshot, bool speak);
    void apply(ProtectionSnapshot snapshot);
    daziru::privacy::TrustList& trustList();
    void updateTrust();
    void alignment();
    std::set<std::string> selectableFindings(bool threatsOnly) const;
    std::set<TraceCategory> selectableTraces() const;
    std::vector<std::string> bundleIdentifiersOf(Browser browser) const;

    ProtectionEnvironment environment_;
    ProtectionServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;
    ProtectionIcons icons_;

    bool scanTask_ = false;
    std::vector<std::function<void()>> scanWaiters_;
    std::optional<daziru::privacy::ProtectionReport> rawReport_;
    std::optional<daziru::privacy::TrustList> trustList_;

    ProtectionTab tab_ = ProtectionTab::privacy;
    std::vector<BrowserReport> browsers_;
    std::vector<TraceReport> traces_;
    std::optional<daziru::privacy::ProtectionReport> report_;
    std::int64_t thumbnailFiles_ = 0;
    std::set<std::string> adminFindings_;
    bool isScanning_ = false;
    bool hasScanned_ = false;
    ProtectionSelection selection_;
    std::set<Browser> quitting_;
    std::optional<ProtectionPending> pending_;
    std::optional<ProtectionJob> working_;
    std::optional<ProtectionResult> result_;
    std::optional<std::string> scrollTarget_;

    // Derived values of the current state, made on first read.
    struct Derived {
        std::optional<std::vector<PersistenceFinding>> findings;
        std::optional<std::vector<TraceReport>> listedTraces;
        std::optional<std::set<BrowserCategoryKey>> selectable;
    };
    mutable Derived derived_;

    ModelChanges<Animation> changes_{[this] { emit changed(); }};
};

} // namespace vuzavo
