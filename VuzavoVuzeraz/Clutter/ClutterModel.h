#pragma once

// Why this header is wide: four tabs' scans, removals and the photo comparison are the Clutter
// module's own operations. Choices live in ClutterSelection, chips, search and sort in
// ClutterListFilter, and the scripted run plays the hooks.

#include "VuzavoVuzeraz/Clutter/ClutterEnvironment.h"
#include "VuzavoVuzeraz/Clutter/ClutterListFilter.h"
#include "VuzavoVuzeraz/Clutter/ClutterSelection.h"
#include "VuzavoVuzeraz/Clutter/ClutterServices.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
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
class AccessTimesPending;
}

namespace vuzavo {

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
    // The paths reviewBytes counts, each with its size: a file Cleanup finds too counts once.
    std::vector<FullCarePath> fullCareFoundPaths() const override;
    // Without Full Disk Access: unavailable at once. Otherwise shares a running scan or starts a
    // silent one (none while a removal is pending, running or shown) and answers reviewBytes.
    void fullCareScan(std::function<void(FullCareFinding)> done) override;
    // Shows the duplicates tab when it holds strictly more bytes than the large files, else those.
    void fullCareReview() override;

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
    // The choices across the four tabs and the path index under them; changed through the
    // operations below.
    const ClutterSelection& selection() const { return selection_; }
    const ClutterLargeCriteria& largeCriteria() const { return largeCriteria_; }
    const ClutterDownloadsCriteria& downloadsCriteria() const { return downloadsCriteria_; }
    const std::optional<std::string>& comparedID() const { return comparedID_; }
    const std::optional<std::vector<ClutterPlanSection>>& pending() const { return pending_; }
    const std::optional<ClutterRunState>& run() const { return run_; }
    const std::optional<ClutterResult>& result() const { return result_; }

    // Unobserved state.
    bool hasScanTask() const { return scanTask_; }
    int photoRun() const { return photoRun_; }
    const std::vector<std::string>& forcedPaths() const { return forcedPaths_; }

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
    std::uint64_t listsVersion() const { return selection_.version(); }
    // The kinds present in the whole list (not only the visible rows), in the kinds' declared order.
    std::vector<daziru::clutter::FileKind> largeKinds() const;
    std::vector<daziru::clutter::FileKind> downloadKinds() const;
    // The photo group open in the compare sheet; null when none is open or it is gone.
    const SimilarPhotoGroup* comparedGroup() const;
    // Opens the compare sheet on a group, or closes it with null.
    void compare(const SimilarPhotoGroup* group);

    // Selection (the rules are ClutterSelection's).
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
    // The same over the rows a tab's select-all acts on: the visible large files or downloads, the
    // suggested removals of every duplicate or photo group.
    SelectionState shownSelectionState(ClutterTab tab) const;

    // Removal. Plans the selection per tab, and the paths a scripted run forces in (under the tab
    // shown, as if selected), and opens the confirmation; nothing while busy or scanning, or when
    // nothing is selected.
    void requestRemoval(std::vector<std::string> forced = {});
    // By path key, the plan's item for each listed file without its size: what the scan saw of
    // it and the files it may only leave beside.
    std::map<std::string, daziru::clutter::RemovalItem> scannedItems() const;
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
    // What removing the tab's items would free, each item by the space it takes.
    std::int64_t bytes(ClutterTab tab) const;
    // The large files' summed lengths, the measure their rows show; for other tabs bytes(tab).
    std::int64_t lengths(ClutterTab tab) const;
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
    // The screen has appeared (startIfNeeded).
    void appeared();
    // A scan has ended, with every result stored.
    void scanFinished();

private:
    using Transaction = ModelChanges<Animation>::Transaction;
    // Stores an observed value; only a real change is published.
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        return changes_.write(field, std::move(value));
    }

    // The large files and the suggested removals (of photos too when asked), each path once.
    std::set<std::string> removableKeys(bool withPhotos) const;
    // Each of those by its size in the index.
    std::int64_t removableBytes(bool withPhotos) const;

    void setSelection(std::set<std::string> selection);
    // Settles the selection changes of the step and tells the views.
    void published();
    // The index of each path a tab's select-all covers, in order; null when some are not indexed.
    const std::vector<std::uint32_t>* shownIndices(ClutterTab tab) const;
    void rebuildIndex();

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
    std::vector<std::string> forcedPaths_;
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
    ClutterSelection selection_;
    ClutterLargeCriteria largeCriteria_;
    ClutterDownloadsCriteria downloadsCriteria_;
    std::optional<std::string> comparedID_;
    std::optional<std::vector<ClutterPlanSection>> pending_;
    std::optional<ClutterRunState> run_;
    std::optional<ClutterResult> result_;

    ClutterListFilter filter_;
    // Figures kept with the lists' version they were computed at.
    mutable std::pair<std::uint64_t, std::int64_t> removable_[2] = {{~std::uint64_t(0), 0}, {~std::uint64_t(0), 0}};

    // The running scan.
    std::int64_t slowDown_ = 0; // milliseconds, from DAZIRU_CLUTTER_SLOW
    int outstanding_ = 0;       // results of the running scan not yet stored
    std::function<void()> scanFinished_;

    ModelChanges<Animation> changes_{[this] { published(); }};

    friend struct ClutterModelTestAccess; // fills the result lists directly in tests
};

} // namespace vuzavo
