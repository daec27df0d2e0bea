/*
 * Holds the Clutter module's state: it starts and ends scans, says what each tab shows and adds up
 * the figures. A scan first clears the old results in one transaction, then posts the pipeline,
 * whose end comes back to scanEnded for the spoken summary and the waiting callers. Observed
 * fields change through write or clear, so that a step ends in one published change. The index in
 * selection_ has to be rebuilt whenever a result list changes, because the cached totals follow
 * its version and take their sizes from it.
 */
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace vuzavo {

using namespace clutterparts;
namespace platform = daziru::platform;

namespace {} // namespace

namespace clutterparts {

// Callers choose only the folders and the Photos library; the limits are the same for each of
// them. The concurrency is derived from the number of active processors.
SimilarPhotoOptions photoOptions(std::vector<std::string> folders, bool includePhotosLibrary,
                                 std::string photosLibrary) {
    return SimilarPhotoOptions(std::move(folders), includePhotosLibrary, std::move(photosLibrary), 0.3f, 10.0, 1.5f,
                               50'000, 3000, 64,
                               SimilarPhotoFinder::defaultConcurrency(DiskScanOptions::activeProcessors()));
}

} // namespace clutterparts

// The lock makes the test and the update one step, so two threads cannot both pass for the same
// interval. The first call passes because last_ is empty. A refused call leaves last_ alone: with
// an interval of 100 ms, calls at 0, 60 and 110 ms pass, fail and pass.
bool ClutterThrottle::pass(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (last_ && now - *last_ < interval) return false;
    last_ = now;
    return true;
}

ClutterServices ClutterServices::live() {
    ClutterServices services;
    services.scheduler = &Scheduler::main();
    services.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.finishFeedback = [] { Haptics::finish(); };
    services.searchSimilarPhotos = [](const SimilarPhotoOptions& options, std::stop_token stop,
                                      const SimilarPhotoFinder::ProgressCallback& progress) {
        return SimilarPhotoFinder(options, std::make_shared<PerceptualFeatureProvider>()).find(stop, progress);
    };
    // Compares just the listed photos: the options name no folders and leave the library out, and
    // the list goes straight to find.
    services.findSimilarPhotos = [](const std::vector<std::string>& urls, const std::string& photosLibrary) {
        SimilarPhotoFinder finder(photoOptions({}, false, photosLibrary),
                                  std::make_shared<PerceptualFeatureProvider>());
        return finder.find(urls);
    };
    return services;
}

// scheduler_ binds to what services_.scheduler points at, and tasks_ to scheduler_, so the class
// must keep declaring services_, scheduler_ and tasks_ in this order.
ClutterModel::ClutterModel(ClutterEnvironment environment, ClutterServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      services_(completedServices(std::move(services), &ClutterServices::scheduler, &ClutterServices::fullDiskAccess,
                                  &ClutterServices::speak, &ClutterServices::alignmentFeedback,
                                  &ClutterServices::whoosh, &ClutterServices::impact, &ClutterServices::finishFeedback,
                                  &ClutterServices::searchSimilarPhotos, &ClutterServices::findSimilarPhotos)),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {
    // A choice changes inside selection_ and not through write, so it has to be reported to
    // changes_ for the views to hear of it.
    selection_.onChange([this] { changes_.touch(); });
}

// Only asks the workers to stop and does not wait for them here. The photo search has a stop
// source of its own, which lets it be replaced without stopping a scan.
ClutterModel::~ClutterModel() {
    stop_.request_stop();
    if (photoTask_) photoTask_->request_stop();
}

// MARK: Publishing

void ClutterModel::published() {
    // Settled before the signal, so that views reading the selection in their handlers see its
    // final state.
    selection_.settle();
    emit changed();
}

// MARK: Operations

void ClutterModel::startIfNeeded() {
    // Emitted on each call, even when nothing is started below.
    emit appeared();
    if (hasStarted_ && !scanTask_ && !photoGroups_ && !isSearchingPhotos_) searchPhotos();
    if (!hasStarted_ && !scanTask_) {
        if (services_.fullDiskAccess()) {
            scan(true);
        } else {
            // hasStarted_ stays false here, so the next appearance checks the access again.
            write(needsAccess_, true);
        }
    }
}

void ClutterModel::scan(bool speak) {
    // isBusy also covers a result still on show: clearing the lists then would pull them from
    // under an open removal step.
    if (scanTask_ || isBusy()) return;
    {
        Transaction change(changes_, resultAnimation);
        write(needsAccess_, false);
        write(hasStarted_, true);
        changes_.clear(comparedID_);
        changes_.clear(largeFiles_);
        changes_.clear(duplicateGroups_);
        changes_.clear(downloads_);
        write(failedTabs_, std::set<ClutterTab>());
        setSelection({});
        write(treeProgress_, ClutterProgress{});
        write(duplicateProgress_, ClutterProgress{});
        write(isScanningTree_, true);
        // Rebuilt within the transaction, so no view sees the cleared lists with an index of the
        // old ones. The photo groups are not cleared above and stay indexed.
        rebuildIndex();
    }
    logLine("clutter", "scan started in " + clutterPathKey(environment_.home));
    // Before anything of this scan (or the photo search it starts) reads a file.
    walkDates_ = std::make_shared<daziru::platform::AccessTimesPending>();
    downloadDates_ = std::make_shared<daziru::platform::AccessTimesPending>();
    if (speak) {
        services_.speak("clutter_scan", "clutter: scan started", true, std::nullopt);
        if (!services_.hooks.photoSearchOff) searchPhotos();
    }
    // Set before the post: a second scan() arriving before runScan begins is refused.
    scanTask_ = true;
    tasks_.post([this, speak] { runScan([this, speak] { scanEnded(speak); }); });
}

void ClutterModel::scanEnded(bool speak) {
    // Cleared before the signal and the waiters, so that either may start a new scan.
    scanTask_ = false;
    if (speak) {
        auto sizeOf = [](const auto& list) -> std::int64_t {
            return list ? static_cast<std::int64_t>(list->size()) : 0;
        };
        // Counts entries, not bytes. With 0 large files, 2 duplicate groups and 5 downloads the
        // sum is 7 and the duplicates line is spoken; with downloads alone the general "found"
        // line is.
        std::int64_t sum = sizeOf(largeFiles_) + sizeOf(duplicateGroups_) + sizeOf(downloads_);
        if (sum == 0) {
            services_.speak("nothing", "clutter: scan finished", true, std::nullopt);
        } else if (duplicateGroups_ && !duplicateGroups_->empty()) {
            services_.speak("clutter_found", "clutter: duplicates found", true, 1);
        } else if (largeFiles_ && !largeFiles_->empty()) {
            services_.speak("clutter_found", "clutter: large and old files found", true, 2);
        } else {
            services_.speak("found", "clutter: scan finished", true, std::nullopt);
        }
    }
    emit scanFinished();
    // Moved out first: a waiter that queues another one adds to the member, not to the vector
    // being walked.
    auto waiters = std::move(scanWaiters_);
    scanWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

void ClutterModel::show(ClutterTab tab) {
    write(tab_, tab);
    if (tab == ClutterTab::photos && hasStarted_ && !photoGroups_ && !isSearchingPhotos_) searchPhotos();
}

// An equal value returns before the feedback. A real change searches again even when groups exist,
// since they were found with the other setting; before the first scan it is only stored.
void ClutterModel::setPhotosLibrary(bool on) {
    if (on == includesPhotosLibrary_) return;
    write(includesPhotosLibrary_, on);
    services_.alignmentFeedback();
    if (hasStarted_) searchPhotos();
}

// MARK: Selection store and path index

void ClutterModel::setSelection(std::set<std::string> selection) {
    Transaction change(changes_); // the folders belong to the same step
    selection_.assign(std::move(selection));
}

void ClutterModel::rebuildIndex() {
    // A list without a result is passed as null, which keeps it distinct from one that was
    // searched and found empty.
    selection_.rebuild({largeFiles_ ? &*largeFiles_ : nullptr, duplicateGroups_ ? &*duplicateGroups_ : nullptr,
                        photoGroups_ ? &*photoGroups_ : nullptr, downloads_ ? &*downloads_ : nullptr});
}

// MARK: Figures

bool ClutterModel::isInHiddenPlace(std::string_view path) const {
    std::string home = clutterPathKey(environment_.home);
    std::string key = clutterPathKey(path);
    // The closing slash keeps siblings out: with home "/Users/a", the path "/Users/ab/x" does not
    // match. A home of "/" already ends in one.
    std::string prefix = home == "/" ? "/" : home + "/";
    if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
    std::string_view rest = std::string_view(key).substr(prefix.size());
    // Checks each component below the home, the file name included: ".cache/x" is hidden at its
    // first part. Dots in the home's own path do not count.
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty() && part.front() == '.') return true;
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing off and
        // the last part would be read forever.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

ClutterTabState ClutterModel::state(ClutterTab tab) const {
    if (!hasStarted_) return ClutterTabState::idle();
    switch (tab) {
    case ClutterTab::large:
        return largeFiles_ ? ClutterTabState::ready() : ClutterTabState::scanning(ClutterStage::reading, treeProgress_);
    case ClutterTab::duplicates:
        if (duplicateGroups_) return ClutterTabState::ready();
        // The duplicates tab passes through two stages: it shares the tree walk's progress, then
        // shows its own while files are compared.
        if (isScanningTree_) return ClutterTabState::scanning(ClutterStage::reading, treeProgress_);
        return ClutterTabState::scanning(ClutterStage::comparing, duplicateProgress_);
    case ClutterTab::photos:
        // Tested before the groups, so a repeated search shows its progress even while earlier
        // groups are still stored.
        if (isSearchingPhotos_) return ClutterTabState::scanning(ClutterStage::photos, photoProgress_);
        return photoGroups_ ? ClutterTabState::ready() : ClutterTabState::waiting();
    case ClutterTab::downloads:
        return downloads_ ? ClutterTabState::ready()
                          : ClutterTabState::scanning(ClutterStage::reading, ClutterProgress{});
    }
    return ClutterTabState::idle();
}

// Counts groups, not files, for duplicates and photos. A missing list and an empty one both give
// 0.
std::int64_t ClutterModel::count(ClutterTab tab) const {
    auto sizeOf = [](const auto& list) -> std::int64_t { return list ? static_cast<std::int64_t>(list->size()) : 0; };
    switch (tab) {
    case ClutterTab::large:
        return sizeOf(largeFiles_);
    case ClutterTab::duplicates:
        return sizeOf(duplicateGroups_);
    case ClutterTab::photos:
        return sizeOf(photoGroups_);
    case ClutterTab::downloads:
        return sizeOf(downloads_);
    }
    return 0;
}

std::int64_t ClutterModel::bytes(ClutterTab tab) const {
    std::int64_t sum = 0;
    switch (tab) {
    case ClutterTab::large:
        if (largeFiles_) {
            for (const auto& file : *largeFiles_) sum += file.allocatedSize;
        }
        break;
    case ClutterTab::duplicates:
        if (duplicateGroups_) {
            for (const auto& group : *duplicateGroups_) sum += group.reclaimableSize();
        }
        break;
    case ClutterTab::photos:
        if (photoGroups_) {
            for (const auto& group : *photoGroups_) sum += reclaimable(group);
        }
        break;
    case ClutterTab::downloads:
        if (downloads_) {
            for (const auto& item : *downloads_) sum += item.allocatedSize;
        }
        break;
    }
    return sum;
}

// Differs from bytes() for large files only: a sparse file 10 GB long that takes up 1 GB adds 10
// GB here and 1 GB there.
std::int64_t ClutterModel::lengths(ClutterTab tab) const {
    if (tab != ClutterTab::large) return bytes(tab);
    std::int64_t sum = 0;
    if (largeFiles_) {
        for (const auto& file : *largeFiles_) sum += file.logicalSize;
    }
    return sum;
}

namespace {

// A key without a size in the index adds nothing.
std::int64_t sumOfSizes(const std::set<std::string>& keys, const std::map<std::string, std::int64_t>& sizes) {
    std::int64_t sum = 0;
    for (const auto& key : keys) {
        if (auto found = sizes.find(key); found != sizes.end()) sum += found->second;
    }
    return sum;
}

} // namespace

// Keys are normalized paths in a set, so a large file that is also a suggested duplicate removal
// counts once, where adding up the tabs' bytes would count it twice. Downloads are left out.
std::set<std::string> ClutterModel::removableKeys(bool withPhotos) const {
    std::set<std::string> keys;
    if (largeFiles_) {
        for (const auto& file : *largeFiles_) keys.insert(clutterPathKey(file.path));
    }
    if (duplicateGroups_) {
        for (const auto& group : *duplicateGroups_) {
            for (const auto& path : group.suggestedRemovals) keys.insert(clutterPathKey(path));
        }
    }
    if (withPhotos && photoGroups_) {
        for (const auto& group : *photoGroups_) {
            for (const auto& path : group.suggestedRemovals) keys.insert(clutterPathKey(path));
        }
    }
    return keys;
}

std::int64_t ClutterModel::removableBytes(bool withPhotos) const {
    // Read by the side panel at every change; the lists change far less often.
    auto& [version, bytes] = removable_[withPhotos ? 1 : 0];
    if (version == selection_.version()) return bytes;
    version = selection_.version();
    bytes = sumOfSizes(removableKeys(withPhotos), selection_.sizes());
    return bytes;
}

bool ClutterModel::isScanning() const {
    // The tree walk ends before the finders deliver, so the missing lists keep this true in
    // between. hasStarted_ keeps it false before the first scan, when the lists are missing too.
    return isScanningTree_ || (hasStarted_ && (!largeFiles_ || !duplicateGroups_ || !downloads_));
}

// Matches urls exactly as stored, without normalizing them. For photos of 5, 4 and 3 MB with the
// last two suggested, the result is 7 MB.
std::int64_t ClutterModel::reclaimable(const SimilarPhotoGroup& group) {
    std::set<std::string> removals(group.suggestedRemovals.begin(), group.suggestedRemovals.end());
    std::int64_t sum = 0;
    for (const auto& photo : group.photos) {
        if (removals.contains(photo.url)) sum += photo.fileSize;
    }
    return sum;
}

} // namespace vuzavo
