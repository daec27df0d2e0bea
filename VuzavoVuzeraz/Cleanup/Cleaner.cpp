/*
 * Turns the selected items of the catalogue into removal jobs and carries them out on the file
 * system. Cleaner::plan fixes the parts, the method and the recorded identities of a job;
 * Cleaner::run opens the job's root, passes each part through Cleaner::validated, finds it again
 * below the open root and hands it to trash, deletePermanently or the simulator command. The
 * helpers return nothing on success and a CleanFailure otherwise, into which failureFor and the
 * reason overloads fold the platform's error types. No state outlives a call: what parts and jobs
 * share sits in locals of run. RunningTools stands apart and matches process names against a short
 * list.
 */
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/RemovalCause.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/Volumes.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Cleanup/OllamaLibrary.h"
#include "VuzavoVuzeraz/Cleanup/SimulatorControl.h"
#include "VuzavoVuzeraz/Shell/FixtureTrashRefusal.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace vuzavo {

namespace {

using daziru::platform::logLine;
using daziru::platform::unexpected;

// Same order as the enumerators of CleanFailure, since a name is found by its position: a new
// failure needs its name at the same place here.
constexpr std::array<std::string_view, 8> failureNames = {"permission", "missing",  "blocked",  "other",
                                                          "trashFull",  "diskFull", "readOnly", "noTrash"};

// The switch has no default, so a compiler that checks enumerations can point out a cause added
// later; a value that matches no case ends as other.
CleanFailure failureFor(daziru::platform::RemovalCause cause) {
    using Cause = daziru::platform::RemovalCause;
    switch (cause) {
    case Cause::permission:
        return CleanFailure::permission;
    case Cause::missing:
        return CleanFailure::missing;
    case Cause::diskFull:
        return CleanFailure::diskFull;
    case Cause::readOnly:
        return CleanFailure::readOnly;
    case Cause::noTrash:
        return CleanFailure::noTrash;
    case Cause::trashFull:
        return CleanFailure::trashFull;
    case Cause::changed: // as a folder swapped for a link is told: not what the scan saw
        return CleanFailure::blocked;
    case Cause::other:
        break;
    }
    return CleanFailure::other;
}

// Sends a plain errno through the same table as the platform's own errors, so both are told alike.
CleanFailure reason(int errorNumber) { return failureFor(daziru::platform::removalCause(errorNumber)); }

void logFailure(CleanFailure failure, const std::string& path) {
    logLine("clean", "FAILED (" + std::string(rawValue(failure)) + ") " + path);
}

// Kinds that say the root or item is no longer what was scanned, lies outside, or was refused are
// sorted here as blocked; the other kinds are told by their cause, such as a full or read-only
// drive.
CleanFailure reason(const daziru::platform::RemovalError& error) {
    using Kind = daziru::platform::RemovalErrorKind;
    switch (error.kind) {
    case Kind::rootChanged:
    case Kind::itemChanged:
    case Kind::outsideRoot:
    case Kind::refused:
        return CleanFailure::blocked;
    default:
        return failureFor(daziru::platform::removalCause(error));
    }
}

CleanFailure reason(const daziru::platform::TrashError& error) {
    return failureFor(daziru::platform::removalCause(error));
}

// Nothing means the item was moved. Under a fixture home the move goes to the fixture Trash and
// reports failure by exceptions, which are turned into a CleanFailure here; otherwise the
// platform's Trash is used and returns its error.
std::optional<CleanFailure> trash(const daziru::platform::PinnedItem& item) {
    if (Sandbox::isFixture()) {
        try {
            std::string destination = Sandbox::moveToFixtureTrash(item);
            logLine("clean", "trashed " + item.path + " -> " + destination);
            return std::nullopt;
        } catch (const FixtureTrashRefusal& refusal) {
            logLine("clean", "error: " + refusal.error().message);
            return reason(refusal.error());
        } catch (const std::filesystem::filesystem_error& error) {
            logLine("clean", std::string("error: ") + error.what());
            // Tested before the general mapping, so that in the fixture branch EPERM is told as
            // blocked while other codes, EACCES among them, go through reason.
            if (error.code().value() == EPERM) return CleanFailure::blocked;
            return reason(error.code().value());
        }
    }
    auto moved = daziru::platform::moveToTrash(item);
    if (moved) {
        logLine("clean", "trashed " + item.path);
        return std::nullopt;
    }
    logLine("clean", "error: " + moved.error().message);
    return reason(moved.error());
}

// The order matters: the sandbox check comes first, then the item is checked again, and only then
// removed, because a permanent removal cannot be undone. Each refusal before the removal leaves
// the item as it was.
std::optional<CleanFailure> deletePermanently(const daziru::platform::PinnedItem& item) {
    if (!Sandbox::admitsFolder(item.parent.get())) {
        logLine("sandbox", "write refused outside the fixture home: " + item.path);
        return CleanFailure::blocked;
    }
    if (auto checked = daziru::platform::recheck(item); !checked) {
        logLine("clean", "error: " + checked.error().message);
        return reason(checked.error());
    }
    if (auto removed = daziru::platform::removePermanently(item); !removed) {
        logLine("clean", "error: " + removed.error().message);
        return reason(removed.error());
    }
    logLine("clean", "deleted permanently " + item.path);
    // An entry of the desktop's Trash leaves its info file behind unless that goes too.
    if (auto info = daziru::platform::trashInfoPathFor(item.path)) {
        // The info file lies in a different folder from the item, so it is pinned and checked
        // against the sandbox on its own. By now the item is gone, so trouble with its info file
        // does not turn the result into a failure.
        auto pinned = daziru::platform::pinPath(*info);
        if (pinned && Sandbox::admitsFolder(pinned->parent.get()))
            ::unlinkat(pinned->parent.get(), pinned->name.c_str(), 0);
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(CleanFailure failure) { return daziru::platform::enumName(failureNames, failure); }

std::optional<CleanFailure> cleanFailureFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<CleanFailure>(failureNames, raw);
}

// Resolves links in the root and in the item's parent, but not in the item's own name, so a link
// is acted on itself and not its target. With root /h/.cache, the path /h/.cache/a/b/ gives
// /h/.cache/a/b; if a is a link to /etc, the parent resolves to /etc and the result is blocked.
daziru::platform::Expected<std::string, CleanFailure> Cleaner::validated(std::string_view plannedPath,
                                                                         std::string_view root) {
    // Without the trimming, a path ending in a slash would have an empty last component and be
    // refused.
    std::string_view path = daziru::platform::trimmedTrailingSlashes(plannedPath);
    std::string_view name = daziru::platform::lastPathComponent(path);
    if (path.empty() || name.empty() || name == "." || name == "..") return unexpected(CleanFailure::blocked);

    auto resolvedRoot = daziru::platform::realPath(std::string(root));
    if (!resolvedRoot) return unexpected(CleanFailure::missing);
    // The fixture home itself is a root only for the files lying directly in it (the logs a Linux
    // home keeps there), never for its folders.
    const auto& fixture = Sandbox::fixtureHome();
    const bool homeRoot = fixture && *resolvedRoot == *fixture;
    // With no fixture home set this test falls away, and only the tests against the category root
    // remain.
    if (fixture && !homeRoot && !daziru::platform::isStrictlyInside(*resolvedRoot, *fixture))
        return unexpected(CleanFailure::blocked);

    auto parent = daziru::platform::realPath(daziru::platform::parentPath(path));
    if (!parent) return unexpected(CleanFailure::missing);
    if (*parent != *resolvedRoot && !daziru::platform::isStrictlyInside(*parent, *resolvedRoot))
        return unexpected(CleanFailure::blocked);

    std::string candidate = *parent;
    // A parent of "/" already ends in a slash; adding another would give "//name", which no longer
    // compares cleanly with the root.
    if (candidate != "/") candidate.push_back('/');
    candidate.append(name);
    if (candidate == *resolvedRoot || !daziru::platform::isStrictlyInside(candidate, *resolvedRoot))
        return unexpected(CleanFailure::blocked);
    // Looks at the entry itself, so a link whose target is gone still counts as present and can be
    // removed.
    if (!daziru::platform::existsNoFollow(candidate)) return unexpected(CleanFailure::missing);
    struct stat item {};
    // lstat describes the link and not its target, so a link to a folder passes here while a real
    // folder directly in the home is refused. An entry that can no longer be read is refused too.
    if (homeRoot && (::lstat(candidate.c_str(), &item) != 0 || S_ISDIR(item.st_mode)))
        return unexpected(CleanFailure::blocked);
    return candidate;
}

// Yields one job per selected item, in the order of the categories and of their items. It removes
// nothing; a category with no selection adds no job.
std::vector<CleanJob> Cleaner::plan(const std::vector<ScanCategory>& categories) {
    std::vector<CleanJob> jobs;
    for (const auto& category : categories) {
        std::vector<const ScanItem*> selected;
        for (const auto& item : category.items) {
            if (item.selected) selected.push_back(&item);
        }
        if (selected.empty()) continue;

        // Local models: the data files only the chosen models use go with their manifests.
        std::map<std::string, std::vector<std::string>> blobs;
        bool manifests = false;
        if (category.rule == ItemRule::ollama) {
            // The root of the first selected item stands for all of them. The test below compares
            // every path with it, so one item elsewhere sends the whole category down the ordinary
            // path with one part per item.
            const std::string& root = selected.front()->root;
            manifests = std::all_of(selected.begin(), selected.end(),
                                    [&](const ScanItem* item) { return item->path.starts_with(root + "/manifests/"); });
            if (manifests) {
                std::set<std::string> paths;
                // All chosen manifests are handed over together, because a data file shared by two
                // models may go only when both are chosen.
                for (const auto* item : selected) paths.insert(item->path);
                blobs = OllamaLibrary::removableBlobs(root, paths);
            }
        }

        // Only the Trash category is ever deleted permanently.
        RemovalMethod method = category.removal;
        if (method == RemovalMethod::permanent && category.id != "trash") method = RemovalMethod::trash;
        // The bulk command takes every unavailable simulator, so it fits only a full selection:
        // with 3 of 3 selected the jobs share one deletion, with 2 of 3 each device is deleted by
        // itself.
        bool batch = category.id == "simulatorsUnavailable" && selected.size() == category.items.size();

        for (const auto* item : selected) {
            // Filled by position, so the values must follow the field order of CleanJob; the empty
            // braces are the parts, added below.
            CleanJob job{category.id, item->id, item->title, item->root, {}, method, batch, item->rootIdentity};
            job.unreadable = item->unreadable;
            // The manifest has to be the first part: run stops at the first failed part, so data
            // files go only once their manifest is gone.
            if (manifests) {
                // Sized by what is really removed: the manifest and the data files that go with it.
                job.parts.push_back({item->path, OllamaLibrary::fileSize(item->path), item->identity});
                if (auto found = blobs.find(item->path); found != blobs.end()) {
                    for (const auto& blob : found->second) {
                        // No identity was recorded for a data file, so none is given for
                        // comparison.
                        job.parts.push_back({blob, OllamaLibrary::fileSize(blob), std::nullopt});
                    }
                }
            } else {
                job.parts.push_back({item->path, item->bytes, item->identity});
            }
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

std::vector<CleanOutcome> Cleaner::run(const std::vector<CleanJob>& jobs,
                                       const std::function<void(const CleanOutcome&)>& onOutcome,
                                       std::stop_token stop) {
    std::vector<CleanOutcome> outcomes;
    outcomes.reserve(jobs.size());
    // Empty until the first batch job runs the command, then its answer for all later ones.
    std::optional<bool> bulkDeletion;              // one deletion of all unavailable simulators per run
    const daziru::platform::HeldMountTable mounts; // one read of the mount table per run
    for (const auto& job : jobs) {
        // Asked only between jobs, so a job once begun goes through all its parts and a stop does
        // not leave a model half removed.
        if (stop.stop_requested()) break;
        CleanOutcome outcome{job.categoryID, job.itemID, job.title, 0, std::nullopt};
        // What nobody could look into is not moved unseen.
        if (job.unreadable) {
            for (const auto& part : job.parts) logFailure(CleanFailure::permission, part.path);
            outcome.failure = CleanFailure::permission;
            if (onOutcome) onOutcome(outcome);
            outcomes.push_back(std::move(outcome));
            continue;
        }
        // Every part is acted on inside the root the scan saw, kept open for the whole job.
        std::optional<daziru::platform::PinnedFolder> root;
        std::optional<CleanFailure> rootFailure;
        // Simulators are deleted by a command and not through an open folder, so their jobs have
        // no pinned root.
        if (job.method != RemovalMethod::simulator) {
            auto pinned = daziru::platform::PinnedFolder::open(job.root, job.rootIdentity);
            if (!pinned) {
                logLine("clean", "error: " + pinned.error().message);
                // Kept for the part loop, which logs it with the path of the first part and leaves
                // the remaining parts alone.
                rootFailure = reason(pinned.error());
            } else {
                root = std::move(*pinned);
            }
        }
        for (const auto& part : job.parts) {
            // Once a part failed, the rest of the item stays: removing a model's data files
            // after its manifest failed to go would leave a broken model behind.
            if (outcome.failure) {
                logLine("clean", "kept " + part.path + ", an earlier part of the item failed");
                continue;
            }
            if (rootFailure) {
                logFailure(*rootFailure, part.path);
                outcome.failure = rootFailure;
                continue;
            }
            // Each part is validated just before it is acted on, not all at the start, since the
            // tree may change while earlier parts are removed.
            auto candidate = validated(part.path, job.root);
            if (!candidate) {
                logFailure(candidate.error(), part.path);
                outcome.failure = candidate.error();
                continue;
            }
            std::optional<CleanFailure> failure;
            std::optional<daziru::platform::PinnedItem> item;
            // After this block item is set for every job with a pinned root. The trash and
            // permanent cases below dereference it and rely on that.
            if (root) {
                auto found = root->find(*candidate, part.identity);
                if (!found) {
                    logLine("clean", "error: " + found.error().message);
                    logFailure(reason(found.error()), part.path);
                    outcome.failure = reason(found.error());
                    continue;
                }
                item = std::move(*found);
            }
            switch (job.method) {
            case RemovalMethod::trash:
                failure = trash(*item);
                break;
            case RemovalMethod::permanent:
                failure = deletePermanently(*item);
                break;
            case RemovalMethod::simulator: {
                bool deleted = false;
                // With five batch jobs the first runs the command and the other four read the
                // stored answer, a failure included; the command is not tried again.
                if (job.batch) {
                    if (!bulkDeletion) bulkDeletion = SimulatorControl::deleteDevice("unavailable");
                    deleted = *bulkDeletion;
                } else {
                    // The last component of the path, the device's folder name, is what the
                    // command gets as the device.
                    deleted =
                        SimulatorControl::deleteDevice(std::string(daziru::platform::lastPathComponent(*candidate)));
                }
                if (!deleted) failure = CleanFailure::other;
                break;
            }
            }
            if (failure) {
                logFailure(*failure, part.path);
                outcome.failure = failure;
            } else {
                // Counts each part that went, even if a later one fails: a 1 KB manifest removed
                // before a failing data file leaves freed at 1 KB together with a failure.
                outcome.freed += part.bytes;
            }
        }
        // Has to come before the next line, which moves the outcome away.
        if (onOutcome) onOutcome(outcome);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

const std::vector<RunningTools::Tool>& RunningTools::known() {
    static const std::vector<Tool> tools = {
        {"com.apple.dt.Xcode", "Xcode"},
        {"com.apple.iphonesimulator", "Simulator"},
    };
    return tools;
}

// A folder that cannot be opened gives an empty list, the same answer as no tool running.
std::vector<std::string> RunningTools::names(const std::string& processes) {
    std::set<std::string> running;
    if (DIR* listing = ::opendir(processes.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            std::string_view pid = entry->d_name;
            // Process folders in /proc have names made of digits only; this passes over the
            // others, such as "self" and "meminfo".
            if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::ifstream comm(processes + "/" + std::string(pid) + "/comm");
            std::string name;
            // A process may end between the listing and this read; its file then cannot be read
            // and the entry is skipped.
            if (!std::getline(comm, name)) continue;
            for (const auto& tool : known()) {
                // The comparison is exact, and Linux cuts comm to 15 characters, so a tool added
                // with a longer name would not match. The set folds several processes of one tool
                // into one name.
                if (tool.name == name) running.insert(tool.name);
            }
        }
        ::closedir(listing);
    }
    return {running.begin(), running.end()};
}

} // namespace vuzavo
