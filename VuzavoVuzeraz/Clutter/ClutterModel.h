#pragma once

#include "DaziruClutter/DownloadsReviewer.h"
#include "DaziruClutter/DuplicateFinder.h"
#include "DaziruClutter/LargeOldFileFinder.h"
#include "DaziruClutter/RemovalExecutor.h"
#include "DaziruClutter/SimilarPhotoFinder.h"
#include "VuzavoVuzeraz/Clutter/ClutterEnvironment.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace daziru::platform {
class AccessTimesPending;
}

namespace vuzavo {

struct LaunchHooks;

enum class ClutterTab { large, duplicates, photos, downloads };
inline constexpr std::array<ClutterTab, 4> kAllClutterTabs = {ClutterTab::large, ClutterTab::duplicates,
                                                              ClutterTab::photos, ClutterTab::downloads};
std::string_view clutterTabName(ClutterTab tab);
std::optional<ClutterTab> clutterTabFromName(std::string_view name);

// Byte thresholds of the large-files size chips.
enum class ClutterSizeFilter : std::int64_t { any = 0, mb100 = 100'000'000, mb500 = 500'000'000, gb1 = 1'000'000'000 };
inline constexpr std::array<ClutterSizeFilter, 4> kAllClutterSizeFilters = {
    ClutterSizeFilter::any, ClutterSizeFilter::mb100, ClutterSizeFilter::mb500, ClutterSizeFilter::gb1};
std::optional<ClutterSizeFilter> clutterSizeFilterFromRaw(std::int64_t bytes);

// Days of the age chips.
enum class ClutterAgeFilter : int { any = 0, month1 = 30, months3 = 90, months6 = 182, year1 = 365, years2 = 730 };
inline constexpr std::array<ClutterAgeFilter, 6> kAllClutterAgeFilters = {
    ClutterAgeFilter::any,     ClutterAgeFilter::month1, ClutterAgeFilter::months3,
    ClutterAgeFilter::months6, ClutterAgeFilter::year1,  ClutterAgeFilter::years2};
std::optional<ClutterAgeFilter> clutterAgeFilterFromRaw(int days);

enum class ClutterDownloadSort { age, size };
std::string_view clutterDownloadSortName(ClutterDownloadSort sort);
std::optional<ClutterDownloadSort> clutterDownloadSortFromName(std::string_view name);

// What a tab is waiting for while it scans.
enum class ClutterStage { reading, comparing, photos };

struct ClutterProgress {
    std::int64_t done = 0;  // units finished
    std::int64_t total = 0; // units planned; 0 when unknown
    std::int64_t bytes = 0; // bytes covered so far
    std::string path;       // the item being worked on; "" for none
    bool operator==(const ClutterProgress&) const = default;
};

struct ClutterTabState {
    enum class Kind { scanning, idle, waiting, ready };
    Kind kind = Kind::idle;
    ClutterStage stage = ClutterStage::reading; // scanning only
    ClutterProgress progress;                   // scanning only

    static ClutterTabState scanning(ClutterStage stage, ClutterProgress progress) {
        return {Kind::scanning, stage, std::move(progress)};
    }
    static ClutterTabState idle() { return {Kind::idle}; }
    static ClutterTabState waiting() { return {Kind::waiting}; }
    static ClutterTabState ready() { return {Kind::ready}; }

    // Stage and progress count only while scanning.
    bool operator==(const ClutterTabState& other) const {
        if (kind != other.kind) return false;
        return kind != Kind::scanning || (stage == other.stage && progress == other.progress);
    }
};

// Lets at most one progress report through per 80 ms. Shared with the worker that reports.
class ClutterThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{80};

    // True for the first call and for a call 80 ms or more after the last one that passed.
    bool pass() { return pass(Clock::now()); }
    bool pass(Clock::time_point now);

private:
    std::mutex mutex_;
    std::optional<Clock::time_point> last_;
};

using daziru::clutter::BestShotReason;
using daziru::clutter::SimilarPhoto;
using daziru::clutter::SimilarPhotoGroup;

// The stages of a removal: the plan awaiting confirmation, the run and its result.
struct ClutterPlanSection {
    ClutterTab tab = ClutterTab::large;
    std::vector<daziru::clutter::RemovalItem> items;
};

struct ClutterRunState {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::string current; // file name of the item being handled; empty before the first report
};

struct ClutterKept {
    std::string url;
    daziru::clutter::RemovalRefusal refusal = daziru::clutter::RemovalRefusal::outsideScannedRoot;
};

struct ClutterResult {
    std::int64_t freed = 0;
    std::int64_t trashed = 0;
    std::vector<ClutterKept> refused;
    std::vector<std::string> failed;
};

// What the clutter model does besides the file system, chosen once when it is made; entries left
// empty take the live ones. Tests replace the scheduler, the access probe, the voice and sounds,
// the photo search and the photo re-check.
struct ClutterServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;
    // The similar-photo search over the options' folders; runs on a worker thread, reports
    // progress from there and throws when stopped (or failing).
    using SearchSimilarPhotos = std::function<std::vector<SimilarPhotoGroup>(
        const daziru::clutter::SimilarPhotoOptions& options, std::stop_token stop,
        const daziru::clutter::SimilarPhotoFinder::ProgressCallback& progress)>;
    // Analyses the given images again and returns the groups they still form; runs on a worker
    // thread and may throw (no groups then).
    using FindSimilarPhotos = std::function<std::vector<SimilarPhotoGroup>(const std::vector<std::string>& urls,
                                                                           const std::string& photosLibrary)>;

    Scheduler* scheduler = nullptr;
    std::function<bool()> fullDiskAccess;
    Speak speak;
    std::function<void()> alignmentFeedback; // the photo-library switch changed
    std::function<void()> whoosh;            // a removal starts
    std::function<void()> impact;            // a removal ends
    std::function<void()> finishFeedback;    // the haptic pattern at the end of a removal
    SearchSimilarPhotos searchSimilarPhotos;
    FindSimilarPhotos findSimilarPhotos;
    // The launch's DAZIRU_ values, read once by the frame; none when left empty.
    const LaunchHooks* hooks = nullptr;

    static ClutterServices live();
};

// The Clutter module's state: one scan of the home folder yields the large and old files, the
// duplicate groups and the reviewed Downloads folder, each published as soon as its finder is
// done. One per process, used on the main thread; the engines run on worker threads and their
// results come back by posts.
//
// `changed()` is emitted at the end of a step that really changed an observed value (an equal
// write notifies nobody); `animation()` tells the views how that change animates.
class ClutterModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    explicit ClutterModel(ClutterEnvironment environment = ClutterEnvironment::make(), ClutterServices services = {},
                          QObject* parent = nullptr);
    ~ClutterModel() override;

    // Full Care: the clutter module only reports what is worth reviewing; it has no safe items and
    // its safe run frees nothing (the interface's defaults).
    AppModule fullCareModule() const override { return AppModule::clutter; }
    RGB fullCareTint() const override { return {1.0, 0.72, 0.3}; }
    std::string fullCareCaption() const override { return "clutter.smartCaption"; }
    std::int64_t fullCareLiveBytes() const override { return reviewBytes(); }
    // Without Full Disk Access: unavailable at once. Otherwise shares a running scan or starts a
    // silent one (none while a removal is pending, running or shown) and answers reviewBytes.
    void fullCareScan(std::function<void(FullCareFinding)> done) override;
    // Shows the duplicates tab when it holds strictly more bytes than the large files, else those.
    void fullCareReview() override;

    // Scripted runs: moves the main window to x, y points from the top-left of its screen (and
    // sizes its content with four numbers). Set by the screen; the model only says when and where.
    using WindowPlacer = std::function<void(const std::vector<double>& numbers)>;
    void setWindowPlacer(WindowPlacer placer) { windowPlacer_ = std::move(placer); }
    // The numbers of DAZIRU_CLUTTER_ORIGIN: pieces that are no number, not finite or beyond any
    // screen coordinate are dropped; exactly two or four must remain.
    static std::optional<std::vector<double>> originNumbers(const std::optional<std::string>& text);
    // The largest coordinate or size a window can take, in points.
    static constexpr double coordinateLimit = 16'777'215;

    const ClutterEnvironment& environment() const { return environment_; }

    // Observed state.
    ClutterTab tab() const { return tab_; }
    bool hasStarted() const { return hasStarted_; }
    bool needsAccess() const { return needsAccess_; }
    bool isScanningTree() const { return isScanningTree_; }
    const ClutterProgress& treeProgress() const { return treeProgress_; }
    const std::optional<std::vector<daziru::clutter::ClutterFile>>& largeFiles() const { return largeFiles_; }
    const std::optional<std::vector<daziru::clutter::DuplicateGroup>>& duplicateGroups() const {
        return duplicateGroups_;
    }
    const ClutterProgress& duplicateProgress() const { return duplicateProgress_; }
    const std::optional<std::vector<SimilarPhotoGroup>>& photoGroups() const { return photoGroups_; }
    bool isSearchingPhotos() const { return isSearchingPhotos_; }
    const ClutterProgress& photoProgress() const { return photoProgress_; }
    bool includesPhotosLibrary() const { return includesPhotosLibrary_; }
    const std::optional<std::vector<daziru::clutter::DownloadItem>>& downloads() const { return downloads_; }
    // The tab's list is empty because its finder failed (an unreadable home or Downloads folder, a
    // failed search), not because nothing was found.
    bool failed(ClutterTab tab) const { return failedTabs_.contains(tab); }
    // Built on the first read after a change: choices are kept as one flag per indexed path.
    const std::set<std::string>& selection() const;
    // Whether anything is selected, without building the set.
    bool hasSelection() const { return pickedCount_ > 0 || !unlisted_.empty(); }
    // The paths (by index) whose own choice the last published change made or undid, in order; none
    // when more may have changed their look (the whole selection replaced, a folder chosen, new lists).
    const std::optional<std::vector<std::uint32_t>>& selectionChanged() const { return selectionChanged_; }
    const std::string& largeSearch() const { return largeSearch_; }
    std::optional<daziru::clutter::FileKind> largeKind() const { return largeKind_; }
    ClutterSizeFilter largeSize() const { return largeSize_; }
    ClutterAgeFilter largeAge() const { return largeAge_; }
    std::optional<daziru::clutter::FileKind> downloadsKind() const { return downloadsKind_; }
    ClutterAgeFilter downloadsAge() const { return downloadsAge_; }
    ClutterDownloadSort downloadsSort() const { return downloadsSort_; }
    const std::optional<std::string>& comparedID() const { return comparedID_; }
    const std::optional<std::vector<ClutterPlanSection>>& pending() const { return pending_; }
    const std::optional<ClutterRunState>& run() const { return run_; }
    const std::optional<ClutterResult>& result() const { return result_; }

    // Unobserved state.
    bool hasScanTask() const { return scanTask_; }
    int photoRun() const { return photoRun_; }
    bool hooksApplied() const { return hooksApplied_; }
    const std::vector<std::string>& forcedPaths() const { return forcedPaths_; }
    // The path index, rebuilt after every change of a result list.
    const std::map<std::string, std::int64_t>& sizes() const { return sizes_; }
    const std::map<std::string, ClutterTab>& membership() const { return membership_; }
    const std::map<std::string, std::vector<std::vector<std::string>>>& groupsOf() const { return groupsOf_; }
    const std::map<std::string, std::vector<std::vector<std::string>>>& folderGroups() const { return folderGroups_; }
    const std::set<std::string>& libraryPaths() const { return libraryPaths_; }
    const std::set<std::string>& folders() const { return folders_; }
    const std::vector<std::string>& selectedFolders() const { return selectedFolders_; }
    const std::set<std::string>& ageSensitive() const { return ageSensitive_; }

    // How the latest published change animates; none when it does not.
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Operations.
    // The clutter screen appeared: the first scan (with Full Disk Access), or the photo search a
    // silent scan left out.
    void startIfNeeded();
    // Scans the home folder unless a scan runs or a removal is pending, running or shown. The
    // screen's buttons speak; Full Care does not (and starts no photo search).
    void scan(bool speak);
    void show(ClutterTab tab);
    void setPhotosLibrary(bool on);
    // Starts the similar-photo search beside the scan, replacing (and cancelling) a running one.
    void searchPhotos();

    // Filters of the large-files and downloads tabs. The chips animate their change; the search
    // field filters at every keystroke without one.
    void setLargeSearch(std::string text, std::optional<Animation> animation = std::nullopt);
    void setLargeKind(std::optional<daziru::clutter::FileKind> kind, std::optional<Animation> animation = std::nullopt);
    void setLargeSize(ClutterSizeFilter size, std::optional<Animation> animation = std::nullopt);
    void setLargeAge(ClutterAgeFilter age, std::optional<Animation> animation = std::nullopt);
    void setDownloadsKind(std::optional<daziru::clutter::FileKind> kind,
                          std::optional<Animation> animation = std::nullopt);
    void setDownloadsAge(ClutterAgeFilter age, std::optional<Animation> animation = std::nullopt);
    void setDownloadsSort(ClutterDownloadSort sort, std::optional<Animation> animation = std::nullopt);

    // Lists, computed from the result lists and the filters on the first read after either changed
    // (every view reads them at every change; a choice changes neither).
    // The large-files rows: kind, size, age and search filters, in the finder's order.
    const std::vector<daziru::clutter::ClutterFile>& visibleLarge() const;
    // The downloads rows: kind and age filters, oldest first or largest first.
    const std::vector<daziru::clutter::DownloadItem>& visibleDownloads() const;
    // Counts the changes of the result lists (and so of the path index).
    std::uint64_t listsVersion() const { return listsVersion_; }
    // The kinds present in the whole list (not only the visible rows), in the kinds' declared order.
    std::vector<daziru::clutter::FileKind> largeKinds() const;
    std::vector<daziru::clutter::FileKind> downloadKinds() const;
    // The photo group open in the compare sheet; null when none is open or it is gone.
    const SimilarPhotoGroup* comparedGroup() const;
    // Opens the compare sheet on a group, or closes it with null.
    void compare(const SimilarPhotoGroup* group);

    // Selection: one set of path keys across all tabs. Only listed paths can be selected, never a
    // photo inside a Photos library, every group keeps one member unselected, and a selected
    // Downloads folder covers everything inside it.
    // Selected itself, or inside a selected folder.
    bool isSelected(const std::string& path) const;
    bool canSelect(const std::string& path) const;
    // The same by a path's number in the index (valid until the lists change); indexOf finds it.
    std::optional<std::uint32_t> indexOf(std::string_view path) const;
    bool isSelectedAt(std::uint32_t index) const {
        return picked_[index] || (!selectedFolders_.empty() && isInsideSelectedFolder(keyAt_[index]));
    }
    bool canSelectAt(std::uint32_t index) const;
    // Selects or deselects a path key; a refusal leaves a log line. Used by scripted runs.
    void toggle(const std::string& path);
    // The same for an item a view shows, with haptic feedback.
    void toggleURL(const std::string& url);
    // Selects every allowed item of the list in order, or deselects them all.
    void setAll(const std::vector<std::string>& urls, bool selected);
    // The header's select-all of a tab: selects what shownSelectionState covers (the visible rows,
    // or every group's suggested removals), or deselects the visible rows or every group member.
    void setAllShown(ClutterTab tab, bool selected);
    void clearSelection();
    // Selects every other photo of the group that may be selected, and leaves this one unselected.
    void keepOnly(const SimilarPhoto& photo, const SimilarPhotoGroup& group);
    // All when every covered-or-not member is covered or locked; none when nothing is covered.
    SelectionState selectionState(const std::vector<std::string>& urls) const;
    // The same over the rows a tab's select-all acts on: the visible large files or downloads, the
    // suggested removals of every duplicate or photo group.
    SelectionState shownSelectionState(ClutterTab tab) const;
    // The selected paths that no selected folder covers: what a removal takes.
    std::vector<std::string> selectedPaths() const;
    std::int64_t selectedBytes() const;

    // Removal. Plans the selection (and the paths a scripted run forces in) per tab and opens the
    // confirmation; nothing while busy or scanning, or when nothing is selected.
    void requestRemoval();
    // Closes the confirmation.
    void cancel();
    // Moves the pending plan to the Trash on a worker thread; returns at once. The run stage
    // stays up for a moment at least, then the lists lose what is gone and the result shows.
    void confirm();
    // Closes the result of the last removal.
    void dismissResult();

    // Figures.
    ClutterTabState state(ClutterTab tab) const;
    std::int64_t count(ClutterTab tab) const;
    std::int64_t bytes(ClutterTab tab) const;
    // The large files and the suggested duplicate removals, each path once.
    std::int64_t reviewBytes() const { return removableBytes(false); }
    // The same plus the suggested photo removals.
    std::int64_t reclaimableBytes() const { return removableBytes(true); }
    bool isBusy() const { return pending_.has_value() || run_.has_value() || result_.has_value(); }
    // The tree walk or any of the three scan results is outstanding; photos do not count.
    bool isScanning() const;
    // Bytes that removing the group's suggested photos would free.
    static std::int64_t reclaimable(const SimilarPhotoGroup& group);

    // Whether a path lies in a hidden place below the home folder (some component below the home
    // begins with "."); such files are never offered.
    bool isInHiddenPlace(std::string_view path) const;

signals:
    void changed();

private:
    using Transaction = ModelChanges<Animation>::Transaction;
    // Stores an observed value; only a real change is published.
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        return changes_.write(field, std::move(value));
    }

    // Each listed path once, by its size in the index.
    std::int64_t removableBytes(bool withPhotos) const;

    void setSelection(std::set<std::string> selection);
    // Spreads a selection over the flags of the index and the unlisted rest.
    void placeSelection(const std::set<std::string>& selection);
    // Adds a path when the rules allow it; whether it is selected afterwards.
    bool insert(const std::string& path);
    bool insertAt(std::uint32_t index);
    // Removes a path chosen by itself; whether it was.
    bool erase(const std::string& path);
    bool eraseAt(std::uint32_t index);
    // Notes an indexed path added to or removed from the selection for the next publish.
    void chosenAt(std::uint32_t index);
    // Settles the selection changes of the step and tells the views.
    void published();
    bool isInsideSelectedFolder(std::string_view path) const;
    // The index of each path a tab's select-all covers, in order; null when some are not indexed.
    const std::vector<std::uint32_t>* shownIndices(ClutterTab tab) const;
    void rebuildIndex();
    void placeTestWindow();
    void applyTestHooks();
    // The hooks after the photo search has ended: selection, compare sheet, removal.
    void applySelectionHooks(std::vector<std::string> words, std::optional<std::int64_t> compareIndex);
    void applyActionHooks(const std::string& action);
    void selectWord(const std::string& word);

    // The usage source of the running scan, read once when it starts.
    std::shared_ptr<const daziru::clutter::FileUsageProvider> scanUsage_;
    // Held from the start of a scan until the home walk's large and old files, and the Downloads
    // review's items, have their last-used dates: until then a read that would move an access
    // time (another user's file) waits.
    std::shared_ptr<daziru::platform::AccessTimesPending> walkDates_;
    std::shared_ptr<daziru::platform::AccessTimesPending> downloadDates_;
    // The pipeline: downloads review beside the tree walk, then the two finders over the tree.
    void runScan(std::function<void()> finished);
    void reviewDownloads();
    void walkTree(std::vector<std::string> excluded);
    void treeSnapshot(std::int64_t files, std::int64_t bytes, std::string path);
    void treeWalked(std::optional<daziru::clutter::DiskTree> tree, std::vector<std::string> excluded);
    void treeSettled(std::optional<daziru::clutter::DiskTree> tree, std::vector<std::string> excluded);
    void findLarge(const daziru::clutter::DiskTree& tree, std::vector<std::string> excluded);
    void findDuplicates(const daziru::clutter::DiskTree& tree, std::vector<std::string> excluded, std::int64_t hold);
    // A tab's result; `failure` (the line to log) marks the tab failed in the same step.
    void downloadsReviewed(std::vector<daziru::clutter::DownloadItem> items, std::optional<std::string> failure);
    void largeFound(std::vector<daziru::clutter::ClutterFile> files, std::optional<std::string> failure);
    void duplicatesFound(std::vector<daziru::clutter::DuplicateGroup> groups, std::optional<std::string> failure);
    // Marks the tab failed and logs the line (none when empty); published with the step around it.
    void markFailed(ClutterTab tab, const std::string& line);
    void resultArrived();
    void scanEnded(bool speak);

    // The removal run after the executor is done, and the correction of the lists.
    void runReported(daziru::clutter::RemovalReport report, double start);
    void runProgress(std::int64_t done, const std::string& current);
    void finishRun(ClutterResult result);
    void forget(std::set<std::string> removed, std::function<void()> then);
    // Publishes the groups of search number `run`; a replaced search's groups are dropped.
    void finishPhotos(std::vector<SimilarPhotoGroup> groups, int run);
    void photoProgressed(const daziru::clutter::SimilarPhotoProgress& report, int run);
    void forgetPhotos(std::set<std::string> removed, std::vector<daziru::clutter::DuplicateGroup> duplicates,
                      std::function<void()> then);

    ClutterEnvironment environment_;
    ClutterServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;
    std::stop_source stop_; // asked to stop when the model goes, so no worker outlives it for long

    bool scanTask_ = false; // a scan body runs
    int photoRun_ = 0;
    std::optional<std::stop_source> photoTask_; // stops the running photo search
    bool hooksApplied_ = false;
    std::vector<std::string> forcedPaths_;
    WindowPlacer windowPlacer_;
    // Full Care's scans waiting for the running scan to end.
    std::vector<std::function<void()>> scanWaiters_;

    ClutterTab tab_ = ClutterTab::large;
    bool hasStarted_ = false;
    bool needsAccess_ = false;
    bool isScanningTree_ = false;
    ClutterProgress treeProgress_;
    std::optional<std::vector<daziru::clutter::ClutterFile>> largeFiles_;
    std::optional<std::vector<daziru::clutter::DuplicateGroup>> duplicateGroups_;
    ClutterProgress duplicateProgress_;
    std::optional<std::vector<SimilarPhotoGroup>> photoGroups_;
    bool isSearchingPhotos_ = false;
    ClutterProgress photoProgress_;
    bool includesPhotosLibrary_ = false;
    std::optional<std::vector<daziru::clutter::DownloadItem>> downloads_;
    std::set<ClutterTab> failedTabs_;
    // The selection: a flag per indexed path, and the selected paths no list holds (yet).
    std::vector<std::uint8_t> picked_;
    std::size_t pickedCount_ = 0;
    std::set<std::string> unlisted_;
    mutable std::set<std::string> selection_; // built from the two by selection()
    mutable std::uint64_t selectionBuilt_ = ~std::uint64_t(0);
    std::string largeSearch_;
    std::optional<daziru::clutter::FileKind> largeKind_;
    ClutterSizeFilter largeSize_ = ClutterSizeFilter::any;
    ClutterAgeFilter largeAge_ = ClutterAgeFilter::any;
    std::optional<daziru::clutter::FileKind> downloadsKind_;
    ClutterAgeFilter downloadsAge_ = ClutterAgeFilter::any;
    ClutterDownloadSort downloadsSort_ = ClutterDownloadSort::age;
    std::optional<std::string> comparedID_;
    std::optional<std::vector<ClutterPlanSection>> pending_;
    std::optional<ClutterRunState> run_;
    std::optional<ClutterResult> result_;

    // The visible lists as last computed, and what they were computed from.
    struct LargeKey {
        std::uint64_t lists;
        const void* data;
        std::string search;
        std::optional<daziru::clutter::FileKind> kind;
        ClutterSizeFilter size;
        ClutterAgeFilter age;
        bool operator==(const LargeKey&) const = default;
    };
    struct DownloadsKey {
        std::uint64_t lists;
        const void* data;
        std::optional<daziru::clutter::FileKind> kind;
        ClutterAgeFilter age;
        ClutterDownloadSort sort;
        bool operator==(const DownloadsKey&) const = default;
    };
    mutable std::optional<LargeKey> largeKey_;
    mutable std::vector<daziru::clutter::ClutterFile> largeShown_;
    mutable std::vector<std::uint32_t> largeShownAt_; // their indices; empty when not indexed
    mutable std::optional<DownloadsKey> downloadsKey_;
    mutable std::vector<daziru::clutter::DownloadItem> downloadsShown_;
    mutable std::vector<std::uint32_t> downloadsShownAt_;
    // The path index by number (rebuilt with the lists), so that a choice over tens of thousands of
    // long, alike paths is a flag and needs no lookups; listed_ finds a path's number (its keys live
    // in sizes_).
    std::unordered_map<std::string_view, std::uint32_t> listed_;
    std::vector<std::string_view> keyAt_;
    std::vector<std::int64_t> sizeAt_;
    std::vector<std::uint8_t> lockedAt_;               // in a Photos library
    std::vector<std::uint8_t> folderAt_;               // a Downloads folder
    std::vector<std::vector<std::uint32_t>> groupsAt_; // the groups each belongs to
    std::vector<std::vector<std::uint32_t>> members_;  // each group's members: duplicates, then photos
    std::size_t duplicateGroupCount_ = 0;
    // Per result list entry, its index; the suggested removals of each kind of group.
    std::vector<std::uint32_t> largeAt_;
    const void* largeIndexed_ = nullptr;
    std::vector<std::uint32_t> downloadsAt_;
    const void* downloadsIndexed_ = nullptr;
    std::optional<std::vector<std::uint32_t>> suggestedAt_[2]; // none when one is not indexed
    // Selection changes since the last publish, and those of the published step.
    std::vector<std::uint32_t> selectionChange_;
    bool selectionWhole_ = false;
    std::optional<std::vector<std::uint32_t>> selectionChanged_;
    // Figures kept with the version they were computed at.
    std::uint64_t selectionVersion_ = 0;
    mutable std::pair<std::uint64_t, std::int64_t> selectedBytes_{~std::uint64_t(0), 0};
    mutable std::pair<std::uint64_t, std::int64_t> removable_[2] = {{~std::uint64_t(0), 0}, {~std::uint64_t(0), 0}};
    std::uint64_t listsVersion_ = 0;

    std::map<std::string, std::int64_t> sizes_;
    std::map<std::string, ClutterTab> membership_;
    std::map<std::string, std::vector<std::vector<std::string>>> groupsOf_;
    std::map<std::string, std::vector<std::vector<std::string>>> folderGroups_;
    std::set<std::string> libraryPaths_;
    std::set<std::string> folders_;
    std::vector<std::string> selectedFolders_;
    std::set<std::string> ageSensitive_;

    // The running scan.
    std::int64_t slowDown_ = 0; // milliseconds, from DAZIRU_CLUTTER_SLOW
    int outstanding_ = 0;       // results of the running scan not yet stored
    std::function<void()> scanFinished_;

    ModelChanges<Animation> changes_{[this] { published(); }};

    friend struct ClutterModelTestAccess; // fills the result lists directly in tests
};

} // namespace vuzavo
