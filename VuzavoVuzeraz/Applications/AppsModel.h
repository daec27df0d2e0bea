#pragma once

// Why this header is wide: the catalogue with its layout, one application's leftovers, the
// orphans and the batch removal are the module's own operations. The list's search, filter and
// sort live in AppsListFilter; the checked applications and the chosen leftovers and orphans are
// plain sets of paths whose only rules (protected applications stay unchecked, a group toggles
// whole) sit with the operations that publish them.

#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/MoveBlock.h"
#include "DaziruUninstall/UninstallPlan.h"
#include "VuzavoVuzeraz/Applications/AppsEnvironment.h"
#include "VuzavoVuzeraz/Applications/AppsListFilter.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

enum class AppsMode { apps, orphans };
inline constexpr std::array<AppsMode, 2> kAllAppsModes = {AppsMode::apps, AppsMode::orphans};
std::string_view rawValue(AppsMode mode);
std::optional<AppsMode> appsModeFromRawValue(std::string_view name);

// The display groups of leftover kinds, in the order the detail panel lists them (raw values 0 to 12).
enum class LeftoverGroup {
    support,
    caches,
    preferences,
    containers,
    savedState,
    logs,
    webData,
    scripts,
    launch,
    plugins,
    receipts,
    temporary,
    integration // menu entries, icons and file associations in the home
};
inline constexpr std::array<LeftoverGroup, 13> kAllLeftoverGroups = {
    LeftoverGroup::support,    LeftoverGroup::caches,  LeftoverGroup::preferences, LeftoverGroup::containers,
    LeftoverGroup::savedState, LeftoverGroup::logs,    LeftoverGroup::webData,     LeftoverGroup::scripts,
    LeftoverGroup::launch,     LeftoverGroup::plugins, LeftoverGroup::receipts,    LeftoverGroup::temporary,
    LeftoverGroup::integration};
constexpr int rawValue(LeftoverGroup group) { return static_cast<int>(group); }
std::optional<LeftoverGroup> leftoverGroupFromRaw(int raw);
LeftoverGroup leftoverGroup(daziru::uninstall::LeftoverKind kind);
// Interface text key of the group's title ("leftover.caches").
std::string_view leftoverGroupTitleKey(LeftoverGroup group);
// Name of the system symbol shown beside the group and its leftovers.
std::string_view leftoverGroupSymbol(LeftoverGroup group);

// This application and the system's own are shown but never searched, checked or removed.
// So are packages that the system needs or that other installed packages depend on.
inline bool isProtectedApp(const daziru::uninstall::InstalledApp& app) { return !app.isRemovable(); }

// The image file a bundle names as its icon ("CFBundleIconFile", else "CFBundleIconName", with
// ".icns" added when the name has no extension) among its resources, when it exists there.
// Names that would lead out of the resources folder are ignored. The views decode the file.
std::optional<std::string> bundleIconFile(const std::string& bundle);

// What a confirmed request does.
enum class AppsOperation { uninstall, reset, orphans };
std::string_view rawValue(AppsOperation operation);

// One plan as the confirmation sheet shows it.
struct AppsPlanEntry {
    std::string id;                  // the bundle's path; "orphans" for the orphan clean-up
    std::string title;               // the application's name, or the orphan clean-up's title
    std::optional<std::string> icon; // the bundle's icon file, empty when it names none; none for the orphan clean-up
    daziru::uninstall::UninstallPlan plan;
    bool isRunning = false; // the application was running when the request was built
    // The application's folder is not ours to change, so it cannot go to the Trash: the plan then
    // takes nothing else of it either, and the confirmation says so.
    bool cannotMove = false;
    // What holds it back, when it was read before the confirmation (else its folder may not be
    // written).
    std::optional<daziru::uninstall::MoveBlock> whyCannotMove;
    // What would go with it but something holds back, read before the confirmation (an immutable
    // entry or settings folder, an append-only ~/.local/bin): left out of the plan, so the run
    // never tries it, and listed as staying with why.
    struct Staying {
        std::string url;
        daziru::uninstall::MoveBlock why;
        bool operator==(const Staying&) const = default;
    };
    std::vector<Staying> staying;
    // The application as catalogued while the user has taken its offered folder (the plan's
    // application then takes the folder, unless something holds the folder back: it then stays,
    // listed in `staying`); nothing while it is not taken.
    std::optional<daziru::uninstall::InstalledApp> untaken;
    // The folder offered for the entry's program, taken or not; nothing without one.
    const daziru::uninstall::InstalledApp::Offered* offered() const {
        const auto& app = untaken ? untaken : plan.app;
        return app && app->offered ? &*app->offered : nullptr;
    }

    // What the run moves to the Trash: the application unless its own tool removes it, the
    // entries and icons with it, and each leftover the run may take (a row only an administrator
    // could move stays in place); nothing when the application cannot move.
    std::int64_t trashedBytes() const;
    // What the application's own tool (the package manager, Flatpak, snap) removes for good,
    // apart from the Trash.
    std::int64_t toolBytes() const;
    bool operator==(const AppsPlanEntry&) const = default;
};

// The removal run in progress, as the removal stage shows it.
struct AppsRunState {
    std::vector<std::string> titles; // in run order
    std::vector<std::optional<std::string>> icons;
    int index = 0;    // the entry being removed
    double start = 0; // when it started, on the scheduler's clock
    bool operator==(const AppsRunState&) const = default;
};

// The outcome of one confirmed run.
struct AppsResult {
    AppsOperation operation = AppsOperation::uninstall;
    std::int64_t freed = 0;   // every byte removed, what went to the Trash included
    std::int64_t trashed = 0; // of `freed`, what lies in the Trash: freed only once it is emptied
    int removedCount = 0;     // items trashed or removed by their installer
    int uninstalledCount = 0; // of `removedCount`, applications their installer removed
    std::vector<std::string> needsAdmin; // in run order
    std::vector<std::string> failed;     // in run order
    std::vector<std::string> refused;    // titles of entries whose application would not quit
    // Titles of entries whose application could not be moved to the Trash: its entries, icons and
    // leftovers stayed with it.
    std::vector<std::string> stayed;
    // Why each failed item stayed, by its url: the key of the text the result sheet shows.
    std::map<std::string, std::string> failureKeys;
    // Items shown by a name rather than their path, by url: a package by its package's name.
    std::map<std::string, std::string> names;
    // Applications their own tool (the package manager, Flatpak, snap) was asked to remove.
    struct ToolRun {
        std::string title;
        daziru::uninstall::AppSource source = daziru::uninstall::AppSource::package;
        std::optional<int> status; // the tool's exit status; nothing when it did not run
        bool cancelled = false;    // the administrator prompt was dismissed or refused
        bool stillInstalled = true;
        bool operator==(const ToolRun&) const = default;
    };
    std::vector<ToolRun> toolRuns; // in run order
    bool operator==(const AppsResult&) const = default;
};

// What the Applications model does besides the engine, chosen once when it is made; entries left
// empty take the live ones. Tests replace the scheduler, the voice and the measuring.
struct AppsServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;

    Scheduler* scheduler = nullptr;
    Speak speak;
    // Bytes the bundle occupies on disk (links in its path resolved). Runs on a worker thread.
    std::function<std::int64_t(const std::string& bundle)> measure;
    // The bundle's icon file; see bundleIconFile.
    std::function<std::optional<std::string>(const std::string& bundle)> iconFile;
    // The alignment haptic of a selection change.
    std::function<void()> alignmentFeedback;
    // The engine's searches, both measuring sizes (leftovers with package receipts). They run on
    // worker threads.
    std::function<std::vector<daziru::uninstall::Leftover>(const AppsEnvironment&,
                                                           const daziru::uninstall::InstalledApp&,
                                                           const std::vector<daziru::uninstall::InstalledApp>&)>
        findLeftovers;
    std::function<std::vector<daziru::uninstall::OrphanGroup>(const AppsEnvironment&,
                                                              const std::vector<daziru::uninstall::InstalledApp>&)>
        findOrphans;

    static AppsServices live();
};

// The Applications module's state: the catalogue of installed applications with its search,
// filter, sort and layout choices, the application in focus with its leftovers, the checked
// applications and the orphans. One per process, used on the main thread; the catalogue, the
// sizes and both searches run on worker threads, whose results come back by posts.
//
// `changed()` is emitted at the end of a step that really changed an observed value (an equal
// write notifies nobody); `animation()` tells the views how that change animates.
class AppsModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    explicit AppsModel(AppsEnvironment environment = AppsEnvironment::make(), AppsServices services = {},
                       QObject* parent = nullptr);
    ~AppsModel() override;

    // Full Care: the orphan search's total, reviewed in the orphans mode.
    AppModule fullCareModule() const override { return AppModule::applications; }
    RGB fullCareTint() const override { return {0.56, 0.36, 1.0}; }
    std::string fullCareCaption() const override { return "apps.orphans"; }
    void fullCareScan(std::function<void(FullCareFinding)> done) override {
        searchOrphansFresh([this, done = std::move(done)] { done(FullCareFinding::bytes(orphanBytes().value_or(0))); });
    }
    void fullCareReview() override { show(AppsMode::orphans); }
    std::vector<FullCarePath> fullCareFoundPaths() const override;

    const AppsEnvironment& environment() const { return environment_; }

    // Observed state.
    const std::vector<daziru::uninstall::InstalledApp>& apps() const { return apps_; }
    bool isLoading() const { return isLoading_; }
    const AppsListFilter& listFilter() const { return listFilter_; }
    bool isList() const { return isList_; }
    AppsMode mode() const { return mode_; }
    const std::optional<std::string>& focusedID() const { return focusedID_; }
    const std::set<std::string>& checked() const { return checked_; }
    const std::map<std::string, std::vector<daziru::uninstall::Leftover>>& leftovers() const { return leftovers_; }
    const std::set<std::string>& searchingLeftovers() const { return searchingLeftovers_; }
    const std::map<std::string, std::set<std::string>>& leftoverSelection() const { return leftoverSelection_; }
    const std::optional<std::vector<daziru::uninstall::OrphanGroup>>& orphans() const { return orphans_; }
    bool isSearchingOrphans() const { return isSearchingOrphans_; }
    const std::set<std::string>& orphanSelection() const { return orphanSelection_; }

    // Written by the toolbar; nothing else happens, the visible list is computed when read.
    void setSearch(std::string search);
    void setFilter(AppFilter filter);
    void setSort(AppSort sort);
    void setList(bool isList);

    // Unobserved state.
    // The catalogue load was started (it happens once per process).
    bool hasLoadTask() const { return loadTask_; }
    // An orphan search was started (it may have finished).
    bool hasOrphanTask() const { return orphanTask_.has_value(); }

    // How the latest published change animates; none when it does not.
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Catalogue.
    // Reads the catalogue unless that was started before. The screen speaks; Full Care does not.
    void loadIfNeeded(bool speak);
    // Reads the catalogue afresh, keeping the sizes measured before, publishes it and measures
    // the bundles not yet measured in the background; `done` runs once the list is published.
    void reload(std::function<void()> done = {});
    // The sum of the measured sizes.
    std::int64_t totalSize() const;

    // The filtered, searched and sorted catalogue, a copy that no later change can take away.
    std::vector<daziru::uninstall::InstalledApp> visibleApps() const { return *visibleList(); }
    // The same list, shared: worked out again only when the catalogue, a size or the filter
    // changed (or a minute went by, as "unused" moves with the clock), so a change elsewhere
    // (a search's result, a check) costs the views nothing on a long list.
    std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> visibleList() const;

    // Switches the collection the screen shows.
    void show(AppsMode mode);

    // The application's icon file, looked up once per bundle and kept for the life of the model.
    std::optional<std::string> icon(const daziru::uninstall::InstalledApp& app);

    // Focus: the application in the detail panel. Focusing searches its leftovers once, unless it
    // is this application or an Apple system application.
    void focus(const daziru::uninstall::InstalledApp& app);
    void closeDetail();
    // The catalogued application in focus; null when none.
    const daziru::uninstall::InstalledApp* focused() const;

    // What holds the application back from the Trash, read now (nothing for one its installer
    // removes): a request offers nothing of it then.
    std::optional<daziru::uninstall::MoveBlock> moveBlock(const daziru::uninstall::InstalledApp& app) const;
    // The plan an uninstall or reset of the application would confirm now, from its leftovers as
    // selected (none while they are not searched): what something holds back stays out of it.
    // Neither its icon nor whether it runs is looked up.
    AppsPlanEntry planEntry(AppsOperation operation, const daziru::uninstall::InstalledApp& app) const;
    // Bytes an uninstall of the application moves to the Trash, as its confirmation would count
    // them: the application with the entries, links and icons that go with it and the selected
    // leftovers; nothing when something holds it back, and not what its own tool removes.
    std::int64_t uninstallSize(const daziru::uninstall::InstalledApp& app) const;

    // Checked applications of a batch request; protected applications cannot be checked. A
    // checked application's leftovers are searched, so the batch bar counts those that start
    // selected as its confirmation will.
    void toggleChecked(const daziru::uninstall::InstalledApp& app);
    void clearChecked();
    std::vector<daziru::uninstall::InstalledApp> checkedApps() const;

    // Leftovers of one application. The search runs once per application until its leftovers are
    // forgotten; strong and exact matches start selected. `done` runs on the main thread when
    // the search (the one started here or the one already running) ends, or at once when its
    // leftovers are known.
    void loadLeftovers(const daziru::uninstall::InstalledApp& app, std::function<void()> done = {});
    // A removal run touched the application: its leftovers and selection go, and a search still
    // running for it is dropped when it ends, so the next focus searches again.
    void forgetLeftovers(const std::string& url);
    bool isSelected(const daziru::uninstall::Leftover& leftover, const daziru::uninstall::InstalledApp& app) const;
    void toggle(const daziru::uninstall::Leftover& leftover, const daziru::uninstall::InstalledApp& app);
    std::vector<daziru::uninstall::Leftover> selectedLeftovers(const daziru::uninstall::InstalledApp& app) const;

    // Orphans. Starts a search unless one runs; `done` runs when the search started here (or the
    // one already running) ends.
    void searchOrphans(bool speak, std::function<void()> done = {});
    // A complete search whose result is in `orphans()` when `done` runs: after the catalogue
    // (loaded silently when needed) and after any search still running; skipped while busy.
    void searchOrphansFresh(std::function<void()> done);
    // A removal run changed the disk: the result goes back to none and a search still running is
    // dropped when it ends.
    void forgetOrphans();
    std::optional<std::int64_t> orphanBytes() const;
    void toggleOrphan(const daziru::uninstall::Leftover& item);
    // Selects every item of the group, or deselects them all when all are selected already.
    void toggleOrphanGroup(const daziru::uninstall::OrphanGroup& group);
    std::vector<daziru::uninstall::Leftover> selectedOrphanItems() const;

    // Requests. A request builds one plan per application (protected ones left out) from the
    // selected leftovers, or one plan of the selected orphan items, and shows them for
    // confirmation; it is ignored while busy.
    void request(AppsOperation operation, const std::vector<daziru::uninstall::InstalledApp>& apps);
    // Runs the pending plans one after another, each step lasting at least the stage's pace.
    void confirm();
    void cancel();
    // Takes the folder offered with the pending entry's program (or gives it back to the plain
    // plan): the folder then goes in place of the program file.
    void takeOffered(std::size_t entry, bool take);
    void dismissResult();

    bool isPreparing() const { return isPreparing_; }
    const std::optional<std::vector<AppsPlanEntry>>& pending() const { return pending_; }
    std::optional<AppsOperation> pendingOperation() const { return pendingOperation_; }
    const std::optional<AppsRunState>& run() const { return run_; }
    const std::optional<AppsResult>& result() const { return result_; }

    // A request is being prepared, confirmed, run or shown; nothing new starts meanwhile.
    bool isBusy() const { return isPreparing_ || pending_.has_value() || run_.has_value() || result_.has_value(); }

signals:
    void changed();
    // The first catalogue is in.
    void catalogueLoaded();

private:
    using Transaction = ModelChanges<Animation>::Transaction;
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        return changes_.write(field, std::move(value));
    }

    void catalogueRead(std::vector<daziru::uninstall::InstalledApp> apps,
                       std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> shared,
                       std::function<void()> done);
    // Reads the menu for the catalogue just loaded, in the background, so that a request finds it
    // read and only checks what changed since.
    void readMenuAhead();
    // The catalogue a search reads: the last load's, or a copy of the list before any load.
    std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> searchedCatalogue() const;
    // Sizes measured and not yet in the list, by url; `posted` while a post to take them is on its way.
    struct ArrivedSizes {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::int64_t>> sizes;
        bool posted = false;
    };
    void measureSizes(std::vector<std::string> urls);
    void takeSizes(ArrivedSizes& arrived);
    void afterLoad(std::function<void()> next);
    // The environment a leftover search gets: the request's menu, while one is being prepared.
    AppsEnvironment searchEnvironment() const;
    void leftoversFound(const daziru::uninstall::InstalledApp& app, std::uint64_t search,
                        std::vector<daziru::uninstall::Leftover> found);
    void orphansFound(bool speak, std::uint64_t search, std::vector<daziru::uninstall::OrphanGroup> groups);
    // Runs `next` once the latest orphan search has ended (at once when none runs).
    void afterOrphanTask(std::function<void()> next);
    // Publishes what `edit` changed with `animation` and gives the selection feedback, which
    // plays even when nothing changed.
    void changeSelection(Animation animation, const std::function<void()>& edit);
    void prepareEntries(AppsOperation operation, std::vector<daziru::uninstall::InstalledApp> apps, std::size_t next,
                        std::vector<AppsPlanEntry> entries);
    void showEntries(AppsOperation operation, std::vector<AppsPlanEntry> entries);
    void runEntry(std::shared_ptr<const daziru::uninstall::UninstallExecutor> executor,
                  std::vector<AppsPlanEntry> entries, std::size_t index, AppsResult result);
    void finish(AppsResult result, const std::vector<AppsPlanEntry>& entries);

    AppsEnvironment environment_;
    AppsServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;
    std::stop_source stop_; // asked to stop when the model goes, so no measuring outlives it for long

    std::map<std::string, std::optional<std::string>> icons_;
    bool loadTask_ = false;
    bool loadFinished_ = false;
    std::vector<std::function<void()>> loadWaiters_;
    // The latest orphan search, and who waits for each search still running.
    std::optional<std::uint64_t> orphanTask_;
    std::map<std::uint64_t, std::vector<std::function<void()>>> orphanWaiters_;
    // Leftover searches still running, by bundle URL; a result whose number is no longer here is
    // late and dropped.
    std::map<std::string, std::uint64_t> leftoverSearches_;
    std::map<std::uint64_t, std::vector<std::function<void()>>> leftoverWaiters_;
    std::uint64_t nextSearch_ = 0;

    std::vector<daziru::uninstall::InstalledApp> apps_;
    bool isLoading_ = false;
    AppsListFilter listFilter_;
    // Counts the changes of the catalogue, its sizes and the filter; the visible list was worked
    // out at `visibleVersion_`, at `visibleAt_`.
    std::uint64_t listVersion_ = 0;
    mutable std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> visible_;
    mutable std::uint64_t visibleVersion_ = 0;
    mutable std::chrono::system_clock::time_point visibleAt_;
    bool isList_ = false;
    AppsMode mode_ = AppsMode::apps;
    std::optional<std::string> focusedID_;
    std::set<std::string> checked_;
    std::map<std::string, std::vector<daziru::uninstall::Leftover>> leftovers_;
    std::set<std::string> searchingLeftovers_;
    std::map<std::string, std::set<std::string>> leftoverSelection_;
    std::optional<std::vector<daziru::uninstall::OrphanGroup>> orphans_;
    bool isSearchingOrphans_ = false;
    std::set<std::string> orphanSelection_;
    bool isPreparing_ = false;
    // The catalogue as its last load read it, shared by every search it starts (sizes measured
    // since are in apps_ alone; no search looks at them), and the menu read for it in the
    // background after the load, kept to be read again cheaply by the next request.
    std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> catalogue_;
    std::shared_ptr<const daziru::uninstall::LeftoverFinder::Menu> keptMenu_;
    // The sizes of the latest measuring, as they arrive.
    std::shared_ptr<ArrivedSizes> arrivedSizes_;
    // The menu's entries as read once for the request being prepared.
    std::shared_ptr<const daziru::uninstall::LeftoverFinder::Menu> requestMenu_;
    // The catalogue the request's menu was read with, handed to each of its searches uncopied.
    std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> requestCatalogue_;
    std::optional<std::vector<AppsPlanEntry>> pending_;
    std::optional<AppsOperation> pendingOperation_;
    std::optional<AppsRunState> run_;
    std::optional<AppsResult> result_;

    // Publishing.
    ModelChanges<Animation> changes_{[this] { emit changed(); }};
};

} // namespace vuzavo
