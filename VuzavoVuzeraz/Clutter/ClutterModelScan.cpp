// The scan pipeline: the Downloads review beside the tree walk, then the two finders over the tree.
#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace clutterparts;
namespace platform = daziru::platform;

// MARK: The scan pipeline

void ClutterModel::runScan(std::function<void()> finished) {
    // Read once per scan, so treeWalked and the duplicate search hold their results back by the
    // same number of milliseconds.
    slowDown_ = services_.hooks.slowDownMs;
    scanFinished_ = std::move(finished);
    // Each of the three must end in one resultArrived call, also when it fails or never starts, or
    // the finished callback would not run.
    outstanding_ = 3; // downloads, large files, duplicates
    // The exclusions and usage data are gathered in a detached task and posted back, and both
    // branches of the scan start from that post.
    scheduler_.runDetached([post = tasks_.poster(), environment = environment_, this] {
        auto excluded = environment.excludedPaths();
        auto usage = environment.usageForScan();
        post([this, excluded = std::move(excluded), usage = std::move(usage)]() mutable {
            // Has to be stored before the two calls below: the Downloads reviewer is built with it
            // at once, and findLarge hands it to its finder later.
            scanUsage_ = std::move(usage);
            reviewDownloads();
            walkTree(std::move(excluded));
        });
    });
}

// Reviews the Downloads folder in a detached task and posts the outcome to downloadsReviewed. Both
// error handlers leave an empty list, so a result arrives either way and the scan can finish.
void ClutterModel::reviewDownloads() {
    DownloadsReviewer reviewer(platform::joinPath(clutterPathKey(environment_.home), "Downloads"), environment_.apps,
                               scanUsage_);
    // Moves the model's hold on downloadDates_ into the callback, which lets go of it when the
    // reviewer calls it. The lambda is mutable because reset changes its capture.
    reviewer.datesTaken = [dates = std::move(downloadDates_)]() mutable { dates.reset(); };
    scheduler_.runDetached(
        [post = tasks_.poster(), reviewer = std::move(reviewer), stop = stop_.get_token(), this] {
            std::vector<DownloadItem> items;
            std::optional<std::string> failure;
            try {
                items = reviewer.review(stop);
            } catch (const daziru::clutter::DiskScanError& error) {
                items.clear();
                // An error after a stop request is no failure: the list arrives empty and the tab
                // is not marked.
                if (!stop.stop_requested() && daziru::platform::existsNoFollow(reviewer.folder))
                    failure = daziru::platform::errnoText(error.errorNumber());
            } catch (const std::exception& error) {
                items.clear();
                // A home without a Downloads folder has nothing to review; any other error is a failure.
                if (!stop.stop_requested() && daziru::platform::existsNoFollow(reviewer.folder)) failure = error.what();
            }
            // The model is changed in the posted step, not in the detached task, which keeps to
            // its own captures and locals.
            post([this, items = std::move(items), failure = std::move(failure)]() mutable {
                if (failure) failure = "the Downloads folder could not be read: " + *failure;
                downloadsReviewed(std::move(items), std::move(failure));
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::walkTree(std::vector<std::string> excluded) {
    // Copies the exclusions into a set for the scanner and leaves the vector intact, because the
    // task below still moves it along for the two finders.
    DiskScanOptions options(
        false, true, std::set<std::string>(excluded.begin(), excluded.end()), DirectoryReaderKind::bulkAttributes,
        DiskScanOptions::defaultParallelism(DiskScanOptions::activeProcessors()), treeProgressInterval);
    scheduler_.runDetached(
        [post = tasks_.poster(), scanner = DiskScanner(std::move(options)), root = environment_.home,
         stop = stop_.get_token(), excluded = std::move(excluded), this] {
            // Copies the needed fields out of the snapshot, since the posted step may run after
            // the reference has gone. Holding post by reference is fine while scan runs inside
            // this task.
            auto progress = [&post, this](const DiskScanProgress& snapshot) {
                post([this, files = snapshot.filesScanned, bytes = snapshot.allocatedBytes,
                      path = snapshot.currentPath]() mutable { treeSnapshot(files, bytes, std::move(path)); });
            };
            std::optional<DiskTree> tree;
            try {
                tree = scanner.scan(root, stop, progress);
            } catch (const std::exception&) {
                // A read error and a stopped walk that throws look the same from here on: no tree.
                tree.reset();
            }
            post([this, tree = std::move(tree), excluded]() mutable {
                treeWalked(std::move(tree), std::move(excluded));
            });
        },
        TaskPriority::userInitiated);
}

// The test is strict. With 5000 files shown, a snapshot of 4800 is dropped, while another of 5000
// is written and can still update the bytes and the path.
void ClutterModel::treeSnapshot(std::int64_t files, std::int64_t bytes, std::string path) {
    // A late, older snapshot never moves the figure back, and none arrives after the walk.
    if (!isScanningTree_ || files < treeProgress_.done) return;
    // The second field is the total, which findDuplicates fills from its reports. The walk gives
    // none, so it stays 0.
    write(treeProgress_, ClutterProgress{files, 0, bytes, std::move(path)});
}

void ClutterModel::treeWalked(std::optional<DiskTree> tree, std::vector<std::string> excluded) {
    if (tree) {
        const auto& root = tree->root();
        // Replaces the last snapshot with the tree's own totals and clears the path, as no folder
        // is being read any more.
        write(treeProgress_, ClutterProgress{root.fileCount(), 0, root.allocatedSize(), ""});
        logLine("clutter", "tree " + std::to_string(root.fileCount()) + " files, " +
                               std::to_string(root.allocatedSize()) + " bytes, " +
                               std::to_string(tree->unreadableDirectoryCount()) + " unreadable folders");
    } else {
        logLine("clutter", "the home folder could not be read"); // both tabs fail once the walk settles
    }
    // Milliseconds become seconds for the timer: 1500 waits 1.5. Below 1 the tree settles in this
    // same call. isScanningTree_ stays true during the wait.
    if (slowDown_ >= 1) {
        tasks_.after(static_cast<double>(slowDown_) / 1000.0,
                     [this, tree = std::move(tree), excluded = std::move(excluded)]() mutable {
                         treeSettled(std::move(tree), std::move(excluded));
                     });
    } else {
        treeSettled(std::move(tree), std::move(excluded));
    }
}

// Ends the walk, then either starts both finders or, without a tree, completes their two tabs
// itself.
void ClutterModel::treeSettled(std::optional<DiskTree> tree, std::vector<std::string> excluded) {
    // Without a tree no date of it is waited for.
    if (!tree) walkDates_.reset();
    {
        // The failure marks and the end of scanning share one transaction, and the block closes it
        // before the finders start.
        Transaction change(changes_, resultAnimation);
        if (!tree) {
            // The empty line keeps markFailed from logging, as treeWalked has already logged the
            // unreadable home folder.
            markFailed(ClutterTab::large, {});
            markFailed(ClutterTab::duplicates, {});
        }
        write(isScanningTree_, false);
    }
    if (tree) {
        // Takes a copy of the exclusions, so it must come before the next call, which moves them
        // away.
        findLarge(*tree, excluded);
        findDuplicates(*tree, std::move(excluded), slowDown_);
        return;
    }
    {
        Transaction change(changes_);
        // An empty list inside the optional says that the search is over with nothing found; an
        // empty optional would still read as no result.
        write(largeFiles_, std::optional(std::vector<ClutterFile>()));
        write(duplicateGroups_, std::optional(std::vector<DuplicateGroup>()));
    }
    // Stands in for the two finders that never started. Without both calls outstanding_ would stop
    // at 2 after the Downloads result.
    resultArrived();
    resultArrived();
}

void ClutterModel::findLarge(const DiskTree& tree, std::vector<std::string> excluded) {
    // The current time is taken once here, so one search measures against a single moment however
    // long it runs.
    LargeOldOptions options(minimumLargeSize, oldAfterDays, minimumOldSize, true, true, std::move(excluded),
                            std::chrono::system_clock::now());
    scheduler_.runDetached(
        [post = tasks_.poster(), finder = LargeOldFileFinder(std::move(options), scanUsage_), tree,
         dates = std::move(walkDates_), stop = stop_.get_token(), this]() mutable {
            std::vector<ClutterFile> files;
            std::optional<std::string> failure;
            try {
                files = finder.find(tree, stop).files;
            } catch (const std::exception& error) {
                files.clear();
                if (!stop.stop_requested()) failure = error.what();
            }
            // Lets go of the dates after the search, whether it succeeded or threw, and before the
            // result is posted.
            dates.reset();
            post([this, files = std::move(files), failure = std::move(failure)]() mutable {
                // The prefix is added in front of the error text, and the finished line is what
                // markFailed logs.
                if (failure) failure = "the large and old file search failed: " + *failure;
                largeFound(std::move(files), std::move(failure));
            });
        },
        TaskPriority::userInitiated);
}

// Looks for duplicates in a detached task. The hold in milliseconds delays the delivery of the
// result, not the search.
void ClutterModel::findDuplicates(const DiskTree& tree, std::vector<std::string> excluded, std::int64_t hold) {
    DuplicateOptions options(minimumDuplicateSize, edgeSampleSize, std::move(excluded), duplicateConcurrency,
                             environment_.home);
    // Shared ownership lets the task call pass through its captured copy, although the lambda is
    // not mutable.
    auto throttle = std::make_shared<ClutterThrottle>();
    scheduler_.runDetached(
        [post = tasks_.poster(), finder = DuplicateFinder(std::move(options)), tree, throttle, hold,
         stop = stop_.get_token(), this] {
            // Filters reports before posting them. Sizing reports are dropped; later, 37 of 1200
            // goes through only if the throttle passes it, while 1200 of 1200 does so regardless.
            auto progress = [&post, &throttle, this](const DuplicateProgress& report) {
                if (report.phase == DuplicateProgress::Phase::sizing) return;
                // The final report of a phase always goes through.
                if (!throttle->pass() && report.filesDone != report.filesTotal) return;
                post([this, report] {
                    write(duplicateProgress_,
                          ClutterProgress{report.filesDone, report.filesTotal, report.bytesHashed, ""});
                });
            };
            std::vector<DuplicateGroup> groups;
            std::optional<std::string> failure;
            try {
                groups = finder.find(tree, stop, progress);
            } catch (const std::exception& error) {
                groups.clear();
                if (!stop.stop_requested()) failure = error.what();
            }
            post([this, groups = std::move(groups), hold, failure = std::move(failure)]() mutable {
                if (failure) failure = "the duplicate search failed: " + *failure;
                // The same conversion as for the tree: 250 waits 0.25 seconds. The groups move
                // into the timer's callback, so nothing else keeps them meanwhile.
                if (hold >= 1) {
                    tasks_.after(static_cast<double>(hold) / 1000.0,
                                 [this, groups = std::move(groups), failure = std::move(failure)]() mutable {
                                     duplicatesFound(std::move(groups), std::move(failure));
                                 });
                } else {
                    duplicatesFound(std::move(groups), std::move(failure));
                }
            });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::downloadsReviewed(std::vector<DownloadItem> items, std::optional<std::string> failure) {
    // Counted before the list is moved into the model below, as is the size; afterwards items
    // could no longer be relied on.
    auto installed = std::count_if(items.begin(), items.end(), [](const DownloadItem& item) {
        return item.installerStatus.value == InstallerStatus::Case::installed;
    });
    std::size_t count = items.size();
    {
        Transaction change(changes_, resultAnimation);
        // A failed review still stores its empty list, so the tab has both a failure mark and a
        // finished result.
        if (failure) markFailed(ClutterTab::downloads, *failure);
        write(downloads_, std::optional(std::move(items)));
        // Follows the write, so that the index is built from the new list and not from the one
        // before.
        rebuildIndex();
    }
    logLine("clutter",
            std::to_string(count) + " downloads, " + std::to_string(installed) + " installers already installed");
    resultArrived();
}

// Leaves out files in hidden places before the model sees them; they are counted for the log
// alone.
void ClutterModel::largeFound(std::vector<ClutterFile> files, std::optional<std::string> failure) {
    std::vector<ClutterFile> kept;
    std::size_t hidden = 0;
    for (auto& file : files) {
        if (isInHiddenPlace(file.path)) {
            ++hidden;
        } else {
            kept.push_back(std::move(file));
        }
    }
    std::size_t count = kept.size();
    {
        Transaction change(changes_, resultAnimation);
        if (failure) markFailed(ClutterTab::large, *failure);
        write(largeFiles_, std::optional(std::move(kept)));
        rebuildIndex();
    }
    // The byte figure is asked for after the kept files are stored and indexed, so it leaves out
    // the hidden ones.
    logLine("clutter", std::to_string(count) + " large or old files, " + std::to_string(bytes(ClutterTab::large)) +
                           " bytes, " + std::to_string(hidden) + " in hidden folders left out");
    resultArrived();
}

void ClutterModel::duplicatesFound(std::vector<DuplicateGroup> groups, std::optional<std::string> failure) {
    std::vector<DuplicateGroup> kept;
    std::size_t hidden = 0;
    for (auto& group : groups) {
        // One hidden copy drops the whole group. Of three copies with one in a hidden folder, none
        // is listed, and hidden rises by one, because it counts groups.
        bool anyHidden = std::any_of(group.files.begin(), group.files.end(),
                                     [this](const auto& file) { return isInHiddenPlace(file.path); });
        if (anyHidden) {
            ++hidden;
        } else {
            kept.push_back(std::move(group));
        }
    }
    std::size_t count = kept.size();
    {
        Transaction change(changes_, resultAnimation);
        if (failure) markFailed(ClutterTab::duplicates, *failure);
        write(duplicateGroups_, std::optional(std::move(kept)));
        rebuildIndex();
    }
    logLine("clutter", std::to_string(count) + " duplicate groups, " + std::to_string(bytes(ClutterTab::duplicates)) +
                           " bytes reclaimable, " + std::to_string(hidden) + " with hidden copies left out");
    resultArrived();
}

void ClutterModel::markFailed(ClutterTab tab, const std::string& line) {
    // Works on a copy and stores it through write, like the other model values, instead of
    // changing the set in place.
    auto failed = failedTabs_;
    failed.insert(tab);
    write(failedTabs_, std::move(failed));
    if (!line.empty()) logLine("clutter", line);
}

void ClutterModel::resultArrived() {
    // Counts 3, 2, 1, 0 in whatever order the results come in; the last one goes on to finish the
    // scan.
    if (--outstanding_ > 0) return;
    // The path without a tree stores its empty lists without rebuilding, so the index is brought
    // up to date before the total is read.
    rebuildIndex();
    logLine("clutter", "scan finished, reclaimable " + std::to_string(reclaimableBytes()) + " bytes");
    // Moved out and cleared before the call, so a callback that starts another scan can set a new
    // scanFinished_ without losing it here.
    auto finished = std::move(scanFinished_);
    scanFinished_ = nullptr;
    if (finished) finished();
}

} // namespace vuzavo
