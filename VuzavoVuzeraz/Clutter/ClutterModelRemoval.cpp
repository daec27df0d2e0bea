// The removal: plan, run, correction of the lists and the result.
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/TrashSplitLine.h"

#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace vuzavo {

using namespace clutterparts;
namespace platform = daziru::platform;

// MARK: Removal

namespace {

using daziru::clutter::KeptBeside;
using daziru::clutter::KeptFile;
using daziru::clutter::RemovalItem;
using daziru::clutter::ScannedVersion;

// File number 0 means that the scan had no identity for the file. The callers then leave out the
// scanned version as well, since there is no known file to tie it to.
std::optional<platform::FileIdentity> regularFile(std::uint64_t device, std::uint64_t fileID) {
    if (fileID == 0) return std::nullopt;
    return platform::FileIdentity{device, fileID, S_IFREG};
}

} // namespace

// Fills one map, keyed by path, in three passes: large files, photos, duplicates. Each later pass
// overwrites the rule of the earlier ones, so the order of the passes is what makes the strictest
// rule win. Path and size stay blank for requestRemoval() to fill in.
std::map<std::string, RemovalItem> ClutterModel::scannedItems() const {
    // What each listed file was when scanned, and what it may only leave beside. A file in several
    // lists is held to the strictest: a duplicate to its copies, a photo to its group.
    std::map<std::string, RemovalItem> items;
    if (largeFiles_) {
        for (const auto& file : *largeFiles_) {
            RemovalItem& item = items[clutterPathKey(file.path)];
            item.identity = regularFile(file.device, file.fileID);
            if (item.identity) {
                // A modification time of 0 counts as unknown and is left out, so it is not taken
                // for a real time to compare with.
                item.version = ScannedVersion{file.logicalSize, std::nullopt,
                                              file.modificationSeconds != 0
                                                  ? std::optional(file.modificationSeconds)
                                                  : std::nullopt};
            }
        }
    }
    // The members that stay come first: the one to keep, then the others not chosen. A chosen
    // member counts only while it has not gone yet, so a group never loses its last copy.
    auto ordered = [this](std::vector<std::string> members, const std::string& keeper) {
        // The stable partition puts the unselected members in front and keeps the order within
        // both halves.
        std::stable_partition(members.begin(), members.end(), [&](const std::string& path) {
            return !selection_.isSelected(clutterPathKey(path));
        });
        auto first = std::find(members.begin(), members.end(), keeper);
        // The keeper moves to the front only if it stays itself. With members a, b, c, d, keeper c
        // and a selected, the partition gives b, c, d, a and the rotation c, b, d, a.
        if (first != members.end() && !selection_.isSelected(clutterPathKey(keeper))) {
            std::rotate(members.begin(), first, first + 1);
        }
        return members;
    };
    if (photoGroups_) {
        for (const auto& group : *photoGroups_) {
            std::vector<std::string> members;
            for (const auto& photo : group.photos) members.push_back(photo.url);
            members = ordered(std::move(members), group.best);
            for (const auto& photo : group.photos) {
                RemovalItem& item = items[clutterPathKey(photo.url)];
                item.identity = regularFile(photo.device, photo.fileID);
                // Without an identity the version is reset too, which also wipes one left by the
                // large-files pass.
                item.version = item.identity ? std::optional(ScannedVersion{photo.fileSize, photo.changeTime, {}})
                                             : std::nullopt;
                // Similar photos differ in content, so the others need only still be there;
                // duplicates further down ask for the same content.
                item.beside = KeptBeside::stillThere;
                // Drops the entries of an earlier group that held the same photo; otherwise the
                // two groups would mix.
                item.kept.clear();
                for (const auto& path : members) {
                    if (path == photo.url) continue;
                    // The search cannot fail: members was built from group.photos, so each path in
                    // it has its photo.
                    auto other = std::find_if(group.photos.begin(), group.photos.end(),
                                              [&](const auto& candidate) { return candidate.url == path; });
                    auto identity = regularFile(other->device, other->fileID);
                    item.kept.push_back(
                        {path, identity,
                         identity ? std::optional(ScannedVersion{other->fileSize, other->changeTime, {}})
                                  : std::nullopt});
                }
            }
        }
    }
    if (duplicateGroups_) {
        for (const auto& group : *duplicateGroups_) {
            std::vector<std::string> members;
            for (const auto& file : group.files) members.push_back(file.path);
            members = ordered(std::move(members), group.suggestedKeep);
            // Identity and version come as a pair, so the file itself and the copies it leans on
            // are described in the same way.
            auto scanned = [](const daziru::clutter::DuplicateFile& file) {
                auto identity = regularFile(file.device, file.fileID);
                return std::pair(identity,
                                 identity ? std::optional(ScannedVersion{file.size, file.changeTime, {}}) : std::nullopt);
            };
            for (const auto& file : group.files) {
                RemovalItem& item = items[clutterPathKey(file.path)];
                std::tie(item.identity, item.version) = scanned(file);
                // Replaces the looser photo rule for a file that is in both kinds of group.
                item.beside = KeptBeside::sameContent;
                item.kept.clear();
                for (const auto& path : members) {
                    if (path == file.path) continue;
                    auto other = std::find_if(group.files.begin(), group.files.end(),
                                              [&](const auto& candidate) { return candidate.path == path; });
                    auto [identity, version] = scanned(*other);
                    item.kept.push_back({path, identity, version});
                }
            }
        }
    }
    return items;
}

// Turns the selection into a plan, grouped by tab, and leaves it in pending_ for the user to
// confirm or cancel. Nothing is removed here. It does nothing while the model is busy or scanning,
// when the lists could change under the plan.
void ClutterModel::requestRemoval(std::vector<std::string> forced) {
    if (isBusy() || isScanning()) return;
    forcedPaths_ = std::move(forced);
    // Built once before the loop, as each call walks the large files and both kinds of group.
    const auto scanned = scannedItems();
    std::map<ClutterTab, std::vector<daziru::clutter::RemovalItem>> byTab;
    for (const auto& path : selection_.removable()) {
        auto tab = selection_.membership().find(path);
        auto size = selection_.sizes().find(path);
        RemovalItem item;
        // A path that scannedItems() does not hold, such as a download that is in no other list,
        // goes into the plan without identity, version or kept copies.
        if (auto found = scanned.find(path); found != scanned.end()) item = found->second;
        // Path and size are set after the copy, which would otherwise replace them with the blanks
        // from the map.
        item.path = path;
        item.allocatedSize = size == selection_.sizes().end() ? 0 : size->second;
        // A path no list holds any more is still planned, under the large files.
        byTab[tab == selection_.membership().end() ? ClutterTab::large : tab->second].push_back(std::move(item));
    }
    // Forced paths go under the current tab with size 0 and no scanned identity, so they sort
    // behind the items that have a size.
    for (const auto& path : forcedPaths_) byTab[tab_].push_back({clutterPathKey(path), 0});

    std::vector<ClutterPlanSection> sections;
    // Going through kAllClutterTabs fixes the order of the sections, and a tab without items gets
    // none.
    for (auto tab : kAllClutterTabs) {
        auto found = byTab.find(tab);
        if (found == byTab.end()) continue;
        auto items = std::move(found->second);
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            // Largest first. Equal sizes go by path, so the same selection gives the same order
            // each time.
            return a.allocatedSize != b.allocatedSize ? a.allocatedSize > b.allocatedSize : a.path < b.path;
        });
        sections.push_back({tab, std::move(items)});
    }
    // An empty plan leaves the screen as it was, with any open comparison still in place.
    if (sections.empty()) return;

    logLine("ui", "clutter confirm");
    for (const auto& section : sections) {
        for (const auto& item : section.items) {
            logLine("clutter", "plan [" + std::string(rawValue(section.tab)) + "] " +
                                   PathFormat::shortPath(QString::fromStdString(item.path)).toStdString() + " " +
                                   std::to_string(item.allocatedSize) + " bytes");
        }
    }
    Transaction change(changes_, Animation::spring(0.4, 0.85));
    // The comparison closes in the same transaction that opens the plan, so the two are not shown
    // together.
    changes_.clear(comparedID_);
    pending_ = std::move(sections);
    changes_.touch(); // every assignment of the removal stages notifies
}

// Drops the plan and leaves the selection as it was, so the same removal can be asked for again.
void ClutterModel::cancel() {
    Transaction change(changes_, Animation::easeOut(0.25));
    pending_.reset();
    changes_.touch();
}

// Takes the pending plan, switches to the run stage and hands the work to a background task, whose
// reports come back as posts to runProgress() and, at the end, runReported().
void ClutterModel::confirm() {
    // A second confirm finds no pending plan, since the first one cleared it, and cannot start
    // another run.
    if (!pending_ || run_) return;
    std::vector<daziru::clutter::RemovalItem> items;
    // Copied in section order before pending_ is reset below, because the sections go with it.
    for (const auto& section : *pending_) items.insert(items.end(), section.items.begin(), section.items.end());

    {
        Transaction change(changes_, Animation::easeOut(0.25));
        // Plan and run state swap within one transaction, so there is no moment in which neither
        // is set.
        pending_.reset();
        run_ = ClutterRunState{0, static_cast<std::int64_t>(items.size()), ""};
        changes_.touch();
    }
    logLine("phase", "clutter removing " + std::to_string(items.size()) + " items");
    services_.speak("clean", "clutter: removing", true, std::nullopt);
    services_.whoosh();

    daziru::clutter::RemovalExecutor executor(environment_.operations, environment_.home);
    daziru::clutter::RemovalPlan plan{std::move(items), {environment_.home}};
    // Taken before the work starts; runReported() uses it to see how long the run stage has been
    // up.
    double start = scheduler_.now();
    // The stop token only fires when the model goes; nothing else cancels a confirmed run.
    scheduler_.runDetached(
        [post = tasks_.poster(), executor = std::move(executor), plan = std::move(plan), stop = stop_.get_token(),
         start, this] {
            auto progress = [&post, this](const daziru::clutter::RemovalProgress& report) {
                // The values are copied out of the report because the posted call runs later, when
                // the report may be gone.
                post([this, done = report.done, current = report.current] { runProgress(done, current); });
            };
            auto report = executor.execute(plan, stop, progress);
            post([this, report = std::move(report), start]() mutable { runReported(std::move(report), start); });
        },
        TaskPriority::userInitiated);
}

void ClutterModel::runProgress(std::int64_t done, const std::string& current) {
    // A report that arrives after the run ended changes nothing.
    if (!run_) return;
    run_->done = done;
    // The screen gets the bare file name, not the whole path.
    run_->current = std::string(platform::lastPathComponent(clutterPathKey(current)));
    changes_.touch();
}

// Sorts each outcome into the result shown to the user and the set of paths that have left the
// lists. Trashed, already gone and covered items go into that set; refused, failed and cancelled
// ones do not. The lists are corrected before the result is shown.
void ClutterModel::runReported(daziru::clutter::RemovalReport report, double start) {
    using Kind = daziru::clutter::RemovalOutcome::Kind;
    auto shortPath = [](const std::string& path) {
        return PathFormat::shortPath(QString::fromStdString(path)).toStdString();
    };
    ClutterResult result;
    std::set<std::string> removed;
    for (const auto& [item, outcome] : report.outcomes) {
        const std::string path = shortPath(item.path);
        switch (outcome.kind) {
        case Kind::trashed:
            // Only items trashed themselves add to the sum. For a folder of 500 MB and a selected
            // file of 20 MB inside it, the file is reported as covered and the sum stays 500 MB.
            result.freed += item.allocatedSize;
            ++result.trashed;
            removed.insert(clutterPathKey(item.path));
            logLine("clutter",
                    "trashed " + path + " -> " + (outcome.trashPath ? shortPath(*outcome.trashPath) : "Trash"));
            break;
        case Kind::refused: {
            // A refusal that came without a reason is shown under this fallback, so it still
            // appears in the result.
            auto refusal = outcome.refusal.value_or(daziru::clutter::RemovalRefusal::outsideScannedRoot);
            result.refused.push_back({item.path, refusal});
            // What the scan saw no longer holds: the line says what changed.
            const bool changed = refusal > daziru::clutter::RemovalRefusal::photosLibrary;
            // The comparison above relies on the enum's order: reasons listed after photosLibrary
            // count as changes since the scan and get an explanation in the log. A new reason has
            // to be placed with that in mind.
            logLine("clutter", "REFUSED (" + std::string(daziru::clutter::rawValue(refusal)) + ") " + path +
                                   (changed ? ": " + std::string(daziru::clutter::explanation(refusal)) : ""));
            break;
        }
        case Kind::failed: {
            auto error = outcome.error.value_or(daziru::clutter::ClutterFileError{});
            result.failed.push_back(item.path);
            // The path is in failed as well; this set marks which of the failures came from a full
            // Trash.
            if (error.trashFull) result.trashFull.insert(item.path);
            logLine("clutter", "FAILED (" + error.domain + " " + std::to_string(error.code) + ") " + path +
                                   (error.message.empty() ? "" : ": " + error.message));
            break;
        }
        // Nothing was moved, so neither the sum nor the count grows, but the path still has to
        // leave the lists.
        case Kind::alreadyGone:
            removed.insert(clutterPathKey(item.path));
            logLine("clutter", "already gone " + path);
            break;
        case Kind::coveredByParent:
            removed.insert(clutterPathKey(item.path));
            logLine("clutter", "covered by its folder " + path);
            break;
        // The item is still on disk, so it is shown among the failed ones and is not put into the
        // removed set.
        case Kind::cancelled:
            result.failed.push_back(item.path);
            logLine("clutter", "cancelled " + path);
            break;
        }
    }

    // The run stage stays up long enough to be read, in whole milliseconds.
    auto proceed = [this, removed = std::move(removed), result = std::move(result)]() mutable {
        // forget() may go on in the background, so the result is passed along as its last step
        // instead of being shown right after the call.
        forget(std::move(removed), [this, result = std::move(result)]() mutable { finishRun(std::move(result)); });
    };
    const double minimum = Motion::reduced() ? 0.4 : 1.4;
    // The rest is cut to whole milliseconds: after 0.6504 s of a 1.4 s minimum, 0.7496 becomes
    // 0.749. A run longer than the minimum gives a negative rest and goes straight on.
    const double rest = std::floor((minimum - (scheduler_.now() - start)) * 1000.0) / 1000.0;
    if (rest > 0) {
        tasks_.after(rest, std::move(proceed));
    } else {
        proceed();
    }
}

void ClutterModel::finishRun(ClutterResult result) {
    services_.impact();
    services_.finishFeedback();
    // One summary: Clutter only ever moves to the Trash, so nothing is freed for good.
    logLine("clutter", std::to_string(result.trashed) + " items trashed, " + std::to_string(result.refused.size()) +
                           " refused, " + std::to_string(result.failed.size()) +
                           " failed; " + trashSplitLine(result.freed, 0));
    {
        Transaction change(changes_, Animation::spring(0.5, 0.85));
        // The run ends and the result appears in one transaction. Progress posts that arrive later
        // find run_ unset and are ignored.
        run_.reset();
        result_ = std::move(result);
        changes_.touch();
    }
    logLine("phase", "clutter result");
    services_.speak("clutter_done", "clutter: removed", true, std::nullopt);
}

namespace {

// Gone when removed itself or inside a removed folder.
bool isGone(const std::string& key, const std::set<std::string>& removed) {
    if (removed.contains(key)) return true;
    // Tests each parent folder, starting after the leading slash: for /a/b/c these are /a and
    // /a/b. Cutting at slashes keeps /a/bc from counting as inside /a/b.
    for (auto slash = key.find('/', 1); slash != std::string::npos; slash = key.find('/', slash + 1)) {
        if (removed.contains(key.substr(0, slash))) return true;
    }
    // The loop starts past the first slash and so does not test the root itself.
    return removed.contains("/") && key.size() > 1;
}

} // namespace

// Corrects the lists after a removal in two steps, duplicates here and photos in forgetPhotos(),
// and then calls then. The new lists are kept in locals until the end, so the model goes on
// showing the old ones while groups are checked again.
void ClutterModel::forget(std::set<std::string> removed, std::function<void()> then) {
    std::vector<DuplicateGroup> kept;
    std::vector<std::vector<std::string>> recheck;
    if (duplicateGroups_) {
        for (const auto& group : *duplicateGroups_) {
            std::vector<daziru::clutter::DuplicateFile> survivors;
            for (const auto& file : group.files) {
                if (!isGone(clutterPathKey(file.path), removed)) survivors.push_back(file);
            }
            // A file left alone has no copy any more, so its group goes.
            if (survivors.size() < 2) continue;
            if (survivors.size() == group.files.size()) {
                kept.push_back(group);
                continue;
            }
            bool keeperSurvived = std::any_of(survivors.begin(), survivors.end(),
                                              [&](const auto& file) { return file.path == group.suggestedKeep; });
            // With the keeper still there, no hashing is needed. If A is kept and B is gone, the
            // group A, B, C becomes A and C, with C as the one suggestion.
            if (keeperSurvived) {
                DuplicateGroup trimmed = group;
                trimmed.files = survivors;
                trimmed.suggestedRemovals.clear();
                for (const auto& file : survivors) {
                    // Each survivor other than the keeper becomes a suggestion, even one that was
                    // not suggested before.
                    if (file.path != group.suggestedKeep) trimmed.suggestedRemovals.push_back(file.path);
                }
                kept.push_back(std::move(trimmed));
            } else {
                // A new keeper is the finder's choice: hash the survivors again.
                std::vector<std::string> paths;
                for (const auto& file : survivors) paths.push_back(file.path);
                recheck.push_back(std::move(paths));
            }
        }
    }

    // Trimmed groups give back less than before, so the order has to be worked out again. Equal
    // sizes go by content hash, which keeps the order steady.
    auto sorted = [](std::vector<DuplicateGroup> groups) {
        std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
            auto left = a.reclaimableSize(), right = b.reclaimableSize();
            return left != right ? left > right : a.contentHash < b.contentHash;
        });
        return groups;
    };
    // With no group to hash again, the work goes on at once without a background task.
    if (recheck.empty()) {
        forgetPhotos(std::move(removed), sorted(std::move(kept)), std::move(then));
        return;
    }
    DuplicateOptions options(minimumDuplicateSize, edgeSampleSize, {}, duplicateConcurrency, environment_.home);
    // The task owns everything it needs, the continuation included, because this call returns long
    // before the hashing ends.
    scheduler_.runDetached(
        [post = tasks_.poster(), finder = DuplicateFinder(std::move(options)), recheck = std::move(recheck),
         kept = std::move(kept), removed = std::move(removed), then = std::move(then), sorted, stop = stop_.get_token(),
         this]() mutable {
            for (const auto& paths : recheck) {
                try {
                    // Each list of survivors is searched by itself. Whatever groups come back are
                    // added; if none do, the old group is gone.
                    auto found = finder.find(paths, stop);
                    kept.insert(kept.end(), std::make_move_iterator(found.begin()),
                                std::make_move_iterator(found.end()));
                } catch (const std::exception&) {
                    // Only this group is lost.
                }
            }
            // Sorting waits until the groups found again have joined the others. The photo step
            // then runs as a posted call, since it reads the model.
            post([this, groups = sorted(std::move(kept)), removed = std::move(removed),
                  then = std::move(then)]() mutable {
                forgetPhotos(std::move(removed), std::move(groups), std::move(then));
            });
        },
        TaskPriority::userInitiated);
}

// Second half of forget(). It filters the photo groups, has the reduced ones checked again and
// then publishes all the corrected lists together.
void ClutterModel::forgetPhotos(std::set<std::string> removed, std::vector<DuplicateGroup> duplicates,
                                std::function<void()> then) {
    std::vector<SimilarPhotoGroup> kept;
    std::vector<std::vector<std::string>> recheck;
    if (photoGroups_) {
        for (const auto& group : *photoGroups_) {
            std::vector<std::string> survivors;
            for (const auto& photo : group.photos) {
                if (!isGone(clutterPathKey(photo.url), removed)) survivors.push_back(photo.url);
            }
            if (survivors.size() < 2) continue;
            if (survivors.size() == group.photos.size()) {
                kept.push_back(group);
            } else {
                // A photo group that lost a member is not trimmed in place, as a duplicate group
                // can be, but goes back to the photo search.
                recheck.push_back(std::move(survivors)); // whether or not the best shot survived
            }
        }
    }

    auto publishAll = [this, removed, then](std::vector<DuplicateGroup> duplicates,
                                            std::vector<SimilarPhotoGroup> photos) {
        {
            // One transaction covers the lists, the selection and the index, so observers do not
            // meet a selection that points at rows already gone.
            Transaction change(changes_);
            if (largeFiles_) {
                // The list is filtered as a copy and written back through write(), so the change
                // is part of the transaction.
                auto files = *largeFiles_;
                std::erase_if(files,
                              [&](const ClutterFile& file) { return isGone(clutterPathKey(file.path), removed); });
                write(largeFiles_, std::optional(std::move(files)));
            }
            if (downloads_) {
                auto items = *downloads_;
                std::erase_if(items,
                              [&](const DownloadItem& item) { return isGone(clutterPathKey(item.url), removed); });
                write(downloads_, std::optional(std::move(items)));
            }
            // An unset list stays unset. Writing an empty one would turn "not searched" into
            // "nothing found".
            if (duplicateGroups_) write(duplicateGroups_, std::optional(std::move(duplicates)));
            if (photoGroups_) write(photoGroups_, std::optional(std::move(photos)));
            forcedPaths_.clear();
            // The whole selection is cleared, including items that were refused or failed; those
            // have to be chosen again.
            setSelection({});
            // Comes after the list writes because the index has to describe the new rows.
            rebuildIndex();
        }
        // Called after the transaction has closed, so the result stage opens on lists that are
        // already correct.
        then();
    };
    // Groups have at most dropped out here, so the order of the rest still holds and needs no
    // sort.
    if (recheck.empty()) {
        publishAll(std::move(duplicates), std::move(kept));
        return;
    }
    // The groups travel through the task by move, and publishAll brings the removed set and the
    // continuation along.
    scheduler_.runDetached(
        [post = tasks_.poster(), find = services_.findSimilarPhotos, environment = environment_,
         recheck = std::move(recheck), kept = std::move(kept), duplicates = std::move(duplicates),
         publishAll = std::move(publishAll)]() mutable {
            // Done in the task to keep the folder listing off the caller's thread, and once for
            // all the groups.
            const std::string library = environment.photosLibrary(); // lists a folder
            for (const auto& urls : recheck) {
                try {
                    auto found = find(urls, library);
                    kept.insert(kept.end(), std::make_move_iterator(found.begin()),
                                std::make_move_iterator(found.end()));
                } catch (const std::exception&) {
                    // Only this group is lost.
                }
            }
            // Groups found again were appended at the end, so the list is sorted anew: most photos
            // first, then by the path of the best shot.
            std::stable_sort(kept.begin(), kept.end(), [](const SimilarPhotoGroup& a, const SimilarPhotoGroup& b) {
                return a.photos.size() != b.photos.size() ? a.photos.size() > b.photos.size() : a.best < b.best;
            });
            post([publishAll = std::move(publishAll), duplicates = std::move(duplicates),
                  kept = std::move(kept)]() mutable { publishAll(std::move(duplicates), std::move(kept)); });
        },
        TaskPriority::userInitiated);
}

// Closes the result stage. The lists were corrected before it opened, so there is nothing else to
// undo.
void ClutterModel::dismissResult() {
    Transaction change(changes_, Animation::easeOut(0.25));
    result_.reset();
    changes_.touch();
}

} // namespace vuzavo
