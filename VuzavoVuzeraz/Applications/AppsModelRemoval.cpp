// AppsModel: requests, their confirmation and the removal run.
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/UninstallExecutor.h"
#include "VuzavoVuzeraz/Applications/AppFormat.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/TrashSplitLine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vuzavo {

using daziru::platform::logLine;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::MoveBlock;

// MARK: Requests and the removal run

namespace {

// The sheet animation serves both cancel() and the change from the sheet to the run; the other two
// belong to showEntries() and finish().
constexpr Animation sheetAnimation = Animation::easeOut(0.25);
constexpr Animation pendingAnimation = Animation::spring(0.4, 0.85);
constexpr Animation resultAnimation = Animation::spring(0.5, 0.85);
// confirm() hands this to the executor as 10000 milliseconds.
constexpr std::chrono::seconds terminationTimeout{10};

// What the application's own tool did, as the result sheet tells it.
AppsResult::ToolRun toolRun(const std::string& title, daziru::uninstall::AppSource source,
                            const daziru::uninstall::ItemOutcome& outcome) {
    using daziru::uninstall::ItemOutcome;
    using daziru::uninstall::RemovalFailure;
    // Starts from the pessimistic reading: no exit status, not cancelled, still installed. Only an
    // uninstalled outcome turns stillInstalled off, so an outcome that the switch doesn't name is
    // reported as an application that is still there.
    AppsResult::ToolRun run{title, source, std::nullopt, false, true};
    switch (outcome.kind) {
    case ItemOutcome::Kind::uninstalled:
        run.status = 0;
        run.stillInstalled = false;
        break;
    case ItemOutcome::Kind::failed:
        if (outcome.failure.kind == RemovalFailure::Kind::toolFailed ||
            outcome.failure.kind == RemovalFailure::Kind::stillInstalled) {
            // A negative code leaves the status empty, and toolRunLine() then says that the tool
            // did not run. A code of 1 becomes "exited with status 1".
            if (outcome.failure.code >= 0) run.status = outcome.failure.code;
        }
        break;
    case ItemOutcome::Kind::skipped:
        run.cancelled = outcome.skipReason == daziru::uninstall::SkipReason::cancelled;
        break;
    default:
        break;
    }
    return run;
}

// How an item is named in the log and the result: a package by its name (its row's url is only
// the menu entry that stands for it), everything else by its path.
std::string shownName(const InstalledApp& app, const std::string& url) {
    // The url comparison keeps the package's other items, such as its leftovers, under their own
    // paths. A package without a bundleIdentifier is named by its path too.
    if (app.source == daziru::uninstall::AppSource::package && url == app.url && app.bundleIdentifier) {
        return *app.bundleIdentifier;
    }
    return AppFormat::loggedPath(url);
}

std::string toolRunLine(const AppsResult::ToolRun& run, const std::string& path) {
    // A known status wins over the cancelled flag, and "did not run" is what remains when neither
    // is set. A tool that failed with code 1 reads "removal tool exited with status 1; <path> is
    // still installed".
    const std::string status = run.status ? "exited with status " + std::to_string(*run.status)
                               : run.cancelled ? "was cancelled"
                                               : "did not run";
    return "removal tool " + status + "; " + path + (run.stillInstalled ? " is still installed" : " is gone");
}

} // namespace

// Entry point of a removal. It collects one plan per application, partly through callbacks, and
// ends in showEntries(), which opens the confirmation; nothing is removed before confirm(). The
// isPreparing_ flag set here stays on until showEntries() clears it, which it does whether or not
// there is anything to show.
void AppsModel::request(AppsOperation operation, const std::vector<InstalledApp>& apps) {
    if (isBusy()) return;
    write(isPreparing_, true);
    // The orphan clean-up ignores the apps argument: its single entry holds the selected orphan
    // items and no application, so later steps must test plan.app before they use it. With nothing
    // selected the list stays empty and no sheet opens.
    if (operation == AppsOperation::orphans) {
        std::vector<AppsPlanEntry> entries;
        auto items = selectedOrphanItems();
        if (!items.empty()) {
            daziru::uninstall::UninstallPlan plan;
            plan.mode = daziru::uninstall::UninstallPlan::Mode::orphanCleanup;
            plan.leftovers = std::move(items);
            entries.push_back({"orphans", vuzavo::text(QStringLiteral("apps.orphans")).toStdString(), std::nullopt,
                               std::move(plan), false});
        }
        showEntries(operation, std::move(entries));
        return;
    }
    // The menu folders are read once for every search the request starts, not once per
    // application: a full menu would make each one wait.
    const bool searches = std::any_of(apps.begin(), apps.end(), [&](const InstalledApp& app) {
        // A search is due only for an unprotected application with neither stored leftovers nor a
        // search under way. If there is none, the menu isn't read at all.
        return !isProtectedApp(app) && !leftovers_.count(app.url) && !leftoverSearches_.count(app.url);
    });
    if (!environment_.roots.linuxPlaces || !searches) {
        prepareEntries(operation, apps, 0, {});
        return;
    }
    // The menu read before (after the load or for the last request) is read again: only what
    // changed since is read afresh.
    scheduler_.runDetached(
        [places = *environment_.roots.linuxPlaces,
         catalogue = searchedCatalogue(),
         earlier = keptMenu_, post = tasks_.poster(), operation, apps, this] {
            auto menu = std::make_shared<const daziru::uninstall::LeftoverFinder::Menu>(
                daziru::uninstall::LeftoverFinder::Menu::read(places, catalogue, earlier.get())); // worker thread
            post([this, menu = std::move(menu), catalogue, operation, apps]() mutable {
                // The menu is kept for later requests only if the catalogue it was read with is
                // still the current one. This request uses it either way, together with that same
                // catalogue, until showEntries() drops both.
                if (catalogue == catalogue_) keptMenu_ = menu;
                requestMenu_ = std::move(menu);
                requestCatalogue_ = std::move(catalogue);
                prepareEntries(operation, std::move(apps), 0, {});
            });
        },
        TaskPriority::userInitiated);
}

// Walks the list one application at a time: each loadLeftovers() callback adds at most one entry
// and calls this again with next + 1. For [A, P, B] with P protected, A is planned at 0, the call
// with 1 skips to 2 and plans B, and the call with 3 meets the end and shows the entries. The
// order of the applications is kept.
void AppsModel::prepareEntries(AppsOperation operation, std::vector<InstalledApp> apps, std::size_t next,
                               std::vector<AppsPlanEntry> entries) {
    while (next < apps.size() && isProtectedApp(apps[next])) ++next;
    if (next == apps.size()) {
        showEntries(operation, std::move(entries));
        return;
    }
    // A copy, because the list moves into the callback below and its elements can't be reached
    // through this variable afterwards.
    const InstalledApp app = apps[next];
    loadLeftovers(app, [this, operation, apps = std::move(apps), next, entries = std::move(entries), app]() mutable {
        AppsPlanEntry entry = planEntry(operation, app);
        // An uninstall gets its entry even without leftovers, since the application itself is to
        // go, or the sheet has to say why it cannot. For a reset the leftovers are the whole job,
        // so an application with none left in its plan is dropped.
        if (operation == AppsOperation::uninstall || !entry.plan.leftovers.empty()) {
            entry.isRunning = environment_.operations->isRunning(app);
            // An application without an icon file still has a picture (the generic one): an empty
            // file name, so only the orphan clean-up is without.
            entry.icon = icon(app).value_or(std::string());
            entries.push_back(std::move(entry));
        }
        prepareEntries(operation, std::move(apps), next + 1, std::move(entries));
    });
}

// Builds the plan from the current selection and sorts out beforehand what cannot be moved. It
// changes nothing in the model, so uninstallSize() can call it just to get a number.
AppsPlanEntry AppsModel::planEntry(AppsOperation operation, const InstalledApp& app) const {
    daziru::uninstall::UninstallPlan plan;
    plan.mode = operation == AppsOperation::reset ? daziru::uninstall::UninstallPlan::Mode::reset
                                                  : daziru::uninstall::UninstallPlan::Mode::uninstall;
    plan.app = app;
    // The user's selection as it stands, weak matches included when chosen.
    plan.leftovers = selectedLeftovers(app);
    // An application that goes to the Trash but cannot (it lies outside the home, a flag or
    // its folder's rights hold it) would stay while its data went: nothing of it is offered
    // then, and the confirmation says why.
    std::optional<MoveBlock> block;
    // Only a plan that removes the application asks this. A reset leaves the application where it
    // is, so a block on it must not clear the leftovers.
    if (plan.removesAppBundle()) block = moveBlock(app);
    const bool cannotMove = block.has_value();
    std::vector<AppsPlanEntry::Staying> staying;
    if (cannotMove) {
        plan.leftovers.clear();
    } else {
        // What would go with it is read the same way: what cannot move stays, said beforehand.
        const auto& places = environment_.roots.linuxPlaces;
        const std::string home = places ? places->home : std::string();
        if (plan.removesAppBundle()) {
            // The predicate does two jobs: it removes the blocked item from the plan and records
            // it in staying with its reason. Each item therefore ends up in exactly one of the two
            // lists.
            std::erase_if(plan.app->homeEntries, [&](const std::string& item) {
                auto why = MoveBlock::of(item, home);
                if (why) staying.push_back({item, std::move(*why)});
                // Moving the value out leaves the optional engaged, so this still answers true for
                // an item that was just recorded.
                return why.has_value();
            });
        }
        // An item only an administrator may move is shown locked already; a flag holds it
        // back from everyone.
        std::erase_if(plan.leftovers, [&](const daziru::uninstall::Leftover& leftover) {
            auto why = MoveBlock::of(leftover.url, home);
            // A leftover that needs an administrator and is merely not writable remains in the
            // plan, and trashedBytes() leaves it out of the sum. With any other cause it moves to
            // staying, administrator or not.
            if (!why || (leftover.requiresAdmin && why->cause == MoveBlock::Cause::notWritable)) return false;
            staying.push_back({leftover.url, std::move(*why)});
            return true;
        });
    }
    // The icon and the running state are left at nullopt and false here; prepareEntries() fills
    // them in for entries that are shown.
    return {app.url, app.name, std::nullopt, std::move(plan), false, cannotMove, block, std::move(staying)};
}

// Sums what the run is expected to put in the Trash. With an application of 300 bytes, home items
// of 20, a leftover of 5 and another of 7 that needs an administrator, the result is 325. If a
// tool removes that application, its 300 bytes count in toolBytes() instead and 25 remain here.
std::int64_t AppsPlanEntry::trashedBytes() const {
    if (cannotMove) return 0;
    std::int64_t total = 0;
    if (plan.removesAppBundle() && !daziru::uninstall::UninstallExecutor::removedByTool(*plan.app)) {
        total += plan.app->sizeOnDisk.value_or(0);
    }
    for (const auto& item : plan.homeItems()) total += daziru::uninstall::UninstallPlan::homeItemSize(item);
    // The run never asks for administrator rights: such a row is left in place.
    for (const auto& leftover : plan.leftovers) {
        if (!leftover.requiresAdmin) total += leftover.sizeOnDisk;
    }
    return total;
}

// The counterpart of trashedBytes() for the application itself: its size appears in one of the two
// sums, never in both. An unknown size counts as 0.
std::int64_t AppsPlanEntry::toolBytes() const {
    const bool byTool = plan.removesAppBundle() && daziru::uninstall::UninstallExecutor::removedByTool(*plan.app);
    return byTool ? plan.app->sizeOnDisk.value_or(0) : 0;
}

// Tells why an application cannot go to the Trash, or nothing if it can. One that is removed by
// its tool is not moved, so it is never blocked here. The specific reasons of ofApp() come first;
// the general need for authorization is asked last and is reported against the parent folder.
std::optional<MoveBlock> AppsModel::moveBlock(const InstalledApp& app) const {
    if (daziru::uninstall::UninstallExecutor::removedByTool(app)) return std::nullopt;
    if (auto block = MoveBlock::ofApp(app, environment_.roots)) return block;
    if (environment_.operations->requiresAuthorization(app.url)) {
        return MoveBlock{MoveBlock::Cause::notWritable, daziru::platform::parentPath(app.url)};
    }
    return std::nullopt;
}

// Goes through the same plan as the confirmation, so the figure follows the same selection and the
// same exclusions. It is 0 for a protected application and for one that cannot be moved.
std::int64_t AppsModel::uninstallSize(const InstalledApp& app) const {
    if (isProtectedApp(app)) return 0;
    return planEntry(AppsOperation::uninstall, app).trashedBytes();
}

void AppsModel::showEntries(AppsOperation operation, std::vector<AppsPlanEntry> entries) {
    // The menu and catalogue belong to the request that read them. All its searches are over by
    // now, so the next request starts without them.
    requestMenu_.reset();
    requestCatalogue_.reset();
    // The sizes that arrived while the request was prepared join the list after it.
    struct TakeHeldSizes {
        AppsModel& model;
        ~TakeHeldSizes() {
            if (model.arrivedSizes_) model.takeSizes(*model.arrivedSizes_);
        }
    } held{*this};
    if (entries.empty()) {
        write(isPreparing_, false);
        return;
    }
    {
        // The end of the preparation, the operation and the entries are written within one
        // transaction, so they share the same animation.
        Transaction change(changes_, pendingAnimation);
        write(isPreparing_, false);
        write(pendingOperation_, std::optional<AppsOperation>(operation));
        logLine("ui", "apps confirm");
        // What the sheet lists, as it lists it: the application, what goes with it, each leftover.
        for (const auto& entry : entries) {
            const auto& plan = entry.plan;
            // The plan of such an entry still names the application, although its leftovers were
            // cleared. Only the reason is logged and the rest of the loop is passed over.
            if (entry.cannotMove) {
                const std::string why = entry.whyCannotMove ? " (" + std::string(rawValue(entry.whyCannotMove->cause)) +
                                                                  ": " + AppFormat::loggedPath(entry.whyCannotMove->path) + ")"
                                                            : std::string();
                logLine("apps", "confirm cannot move " + AppFormat::loggedPath(plan.app->url) + why +
                                    ", nothing of it listed");
                continue;
            }
            if (plan.removesAppBundle()) logLine("apps", "confirm lists " + shownName(*plan.app, plan.app->url));
            for (const auto& item : plan.homeItems()) logLine("apps", "confirm lists " + AppFormat::loggedPath(item));
            for (const auto& item : plan.leftovers) logLine("apps", "confirm lists " + AppFormat::loggedPath(item.url));
            if (plan.removesAppBundle() && plan.app->kept) {
                // These tables are indexed by the enums' numeric values, so their order and length
                // must follow the enums: a value added there needs its name here, or the index
                // runs past the end. Index 2 of the first gives "sharedFolder"; with projectFile
                // and an item the line reads "confirm keeps <path> (sharedFolder: projectFile
                // <item>)".
                static constexpr std::array<const char*, 3> why = {"userWork", "hardLink", "sharedFolder"};
                static constexpr std::array<const char*, 8> holds = {"otherThings", "versionControl", "projectFile",
                                                                     "otherOwner",  "otherProgram",   "toolHome",
                                                                     "tooLarge",    "unreadable"};
                const auto& kept = *plan.app->kept;
                const std::string what = kept.holds == InstalledApp::Kept::Holds::otherThings
                                             ? std::string()
                                             : std::string(": ") + holds[static_cast<std::size_t>(kept.holds)] +
                                                   (kept.item.empty() ? "" : " " + AppFormat::loggedPath(kept.item));
                logLine("apps", "confirm keeps " + AppFormat::loggedPath(kept.path) + " (" +
                                    why[static_cast<std::size_t>(kept.why)] + what + ")");
            }
            if (plan.removesAppBundle() && plan.app->offered) {
                // Indexed by the enum's value, like the tables above. Each unknown path is added
                // with a leading space, so one of them yields "confirm offers <path> (hidden, 3
                // files, 4096 bytes; not known: <path>)".
                static constexpr std::array<const char*, 4> why = {"notKnown", "hidden", "notNamed", "above"};
                const auto& offered = *plan.app->offered;
                std::string strangers;
                for (const auto& path : offered.notKnown) strangers += " " + AppFormat::loggedPath(path);
                logLine("apps", "confirm offers " + AppFormat::loggedPath(offered.path) + " (" +
                                    why[static_cast<std::size_t>(offered.why)] + ", " + std::to_string(offered.files) +
                                    " files, " + std::to_string(offered.bytes) + " bytes" +
                                    (strangers.empty() ? "" : "; not known:" + strangers) + ")");
                for (const auto& launcher : offered.launchers) {
                    logLine("apps", "confirm offers with it " + AppFormat::loggedPath(launcher));
                }
            }
            if (plan.removesAppBundle()) {
                for (const auto& unfollowed : plan.app->unfollowed) {
                    logLine("apps", "confirm keeps " + AppFormat::loggedPath(unfollowed.program) + " (started by " +
                                        AppFormat::loggedPath(unfollowed.launcher) + ")");
                }
            }
            for (const auto& item : entry.staying) {
                logLine("apps", "confirm keeps " + AppFormat::loggedPath(item.url) + " (" +
                                    std::string(rawValue(item.why.cause)) + ": " + AppFormat::loggedPath(item.why.path) +
                                    ")");
            }
        }
        // The entries are moved away here, so everything that reads them, the logging included,
        // has to come before.
        write(pending_, std::optional<std::vector<AppsPlanEntry>>(std::move(entries)));
    }
}

// Switches the offered folder of one pending entry in or out of its plan. The untaken field holds
// the application as it was before taking, and doubles as the mark that the folder is taken;
// leaving it simply restores that copy.
void AppsModel::takeOffered(std::size_t index, bool take) {
    if (!pending_ || index >= pending_->size()) return;
    // Works on a copy and writes the whole list back at the end, so pending_ keeps its old value
    // until the change is complete.
    auto entries = *pending_;
    auto& entry = entries[index];
    // The last test ends the call when the entry is already in the wanted state. Taking twice
    // would otherwise overwrite the saved application with the changed one.
    if (!entry.plan.removesAppBundle() || entry.cannotMove || take == entry.untaken.has_value()) return;
    const std::string folder = entry.offered() ? entry.offered()->path : std::string();
    if (take) {
        if (!entry.plan.app->offered) return;
        // The folder is checked as the plan's other items were: one something holds back stays,
        // listed locked with why, and only the program goes as before.
        auto taken = entry.plan.app->takingOffered();
        // Saved even if the folder turns out to be blocked. The entry then counts as taken, with
        // its plan unchanged and the folder listed in staying, and leaving it removes that row
        // again.
        entry.untaken = entry.plan.app;
        if (auto block = moveBlock(taken)) {
            logLine("apps", "confirm cannot take " + AppFormat::loggedPath(folder) + " (" +
                                std::string(rawValue(block->cause)) + ": " + AppFormat::loggedPath(block->path) + ")");
            entry.staying.push_back({folder, std::move(*block)});
        } else {
            // What leads into it is read as the plan's other items were: one held back stays.
            const auto& places = environment_.roots.linuxPlaces;
            const std::string home = places ? places->home : std::string();
            for (const auto& launcher : entry.plan.app->offered->launchers) {
                auto why = MoveBlock::of(launcher, home);
                if (!why) continue;
                // Only the new application loses the launcher. The loop runs over the list of the
                // old one, which stays in the plan until the assignment below.
                std::erase(taken.homeEntries, launcher);
                entry.staying.push_back({launcher, std::move(*why)});
            }
            entry.plan.app = std::move(taken);
            logLine("apps", "confirm takes " + AppFormat::loggedPath(folder));
        }
    } else {
        // A reference into the saved application: the rows must be cleared before that application
        // is moved back into the plan. The offer is sure to be there, because untaken is set only
        // after the check for it.
        const auto& launchers = entry.untaken->offered->launchers;
        std::erase_if(entry.staying, [&](const AppsPlanEntry::Staying& item) {
            return item.url == folder || std::find(launchers.begin(), launchers.end(), item.url) != launchers.end();
        });
        entry.plan.app = std::move(entry.untaken);
        // A moved-from optional still holds a value, so without the reset the entry would go on
        // counting as taken.
        entry.untaken.reset();
        logLine("apps", "confirm leaves " + AppFormat::loggedPath(folder));
    }
    Transaction change(changes_);
    write(pending_, std::optional<std::vector<AppsPlanEntry>>(std::move(entries)));
}

void AppsModel::cancel() {
    Transaction change(changes_, sheetAnimation);
    write(pending_, {});
}

void AppsModel::dismissResult() {
    Transaction change(changes_, sheetAnimation);
    write(result_, {});
}

// Turns the pending entries into a run. It does nothing without a pending list or while a run is
// still set, so a second press cannot start another. Locked entries go straight into the result
// and the others to runEntry(), in their order on the sheet.
void AppsModel::confirm() {
    if (!pending_ || run_) return;
    auto entries = std::move(*pending_);
    const auto operation = pendingOperation_.value_or(AppsOperation::uninstall);
    // What the sheet showed locked is never tried, even when the lock went meanwhile: the result
    // names it with the reason the sheet gave.
    std::vector<AppsPlanEntry> locked;
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->cannotMove) {
            ++it;
            continue;
        }
        locked.push_back(std::move(*it));
        it = entries.erase(it);
    }
    // Built after the locked entries are gone, so that titles and icons line up with the index
    // that runEntry() writes into run_.
    AppsRunState state;
    for (const auto& entry : entries) {
        state.titles.push_back(entry.title);
        state.icons.push_back(entry.icon);
    }
    state.start = scheduler_.now();
    {
        // The sheet closes and the run appears in the same transaction, with no state in between
        // that has neither.
        Transaction change(changes_, sheetAnimation);
        write(pending_, {});
        write(run_, std::optional<AppsRunState>(std::move(state)));
    }
    logLine("phase", "apps removing");
    // A reset and an orphan clean-up share the "clean" voice line; only an uninstall has its own
    // here.
    services_.speak(operation == AppsOperation::uninstall ? "apps_uninstall" : "clean", "apps: removing", true,
                    std::nullopt);
    SoundEngine::shared().whoosh();
    AppsResult result;
    result.operation = operation;
    for (const auto& entry : locked) {
        const std::string& url = entry.plan.app->url;
        const MoveBlock why =
            entry.whyCannotMove.value_or(MoveBlock{MoveBlock::Cause::notWritable, daziru::platform::parentPath(url)});
        result.stayed.push_back(entry.title);
        // A cause without a text key is listed under the items that need an administrator; any
        // other goes to the failures with its key. An entry lands in one of the two lists, and its
        // title is in stayed either way.
        if (const auto key = AppFormat::blockKey(why.cause); key.empty()) {
            result.needsAdmin.push_back(url);
        } else {
            result.failed.push_back(url);
            result.failureKeys[url] = key;
        }
        logLine("apps", "not attempted " + AppFormat::loggedPath(url) + " (" + std::string(rawValue(why.cause)) + ": " +
                            AppFormat::loggedPath(why.path) + ")");
    }
    auto executor = std::make_shared<daziru::uninstall::UninstallExecutor>(
        environment_.operations, std::chrono::duration_cast<std::chrono::milliseconds>(terminationTimeout),
        environment_.roots);
    // Every package of the run goes in one administrator run, so the person is asked once.
    std::vector<std::string> packages;
    for (const auto& entry : entries) {
        const auto& app = entry.plan.app;
        if (entry.plan.removesAppBundle() && app->source == daziru::uninstall::AppSource::package &&
            app->isRemovable() && app->bundleIdentifier) {
            packages.push_back(*app->bundleIdentifier);
        }
    }
    // Must happen before runEntry(), which takes the executor as a pointer to const and shares it
    // with the worker.
    executor->setPackageBatch(std::move(packages));
    // If every entry was locked the list is empty, and runEntry() goes directly to the summary and
    // finish().
    runEntry(std::move(executor), std::move(entries), 0, std::move(result));
}

// Runs one entry per call: the plan is executed on a worker, its report is added to the result
// back on the model's side, and a delayed call takes the next index. Entries and result are moved
// along through the callbacks, so there is one current copy of them and two entries never run at
// once.
void AppsModel::runEntry(std::shared_ptr<const daziru::uninstall::UninstallExecutor> executor,
                         std::vector<AppsPlanEntry> entries, std::size_t index, AppsResult result) {
    using daziru::uninstall::ItemOutcome;
    if (index == entries.size()) {
        SoundEngine::shared().impact();
        Haptics::finish();
        // One line per run. An installer's removal frees its bytes for good; what was trashed
        // still takes its room until the Trash is emptied.
        logLine("apps", std::to_string(result.removedCount - result.uninstalledCount) + " items trashed, " +
                            std::to_string(result.uninstalledCount) + " removed by their installer, " +
                            std::to_string(result.needsAdmin.size()) + " need administrator, " +
                            std::to_string(result.failed.size()) + " failed; " +
                            trashSplitLine(result.trashed, result.freed - result.trashed));
        finish(std::move(result), entries);
        return;
    }
    const double t0 = scheduler_.now();
    // These fields are changed in place and not through write(), so the change has to be announced
    // with touch().
    if (run_) {
        run_->index = static_cast<int>(index);
        run_->start = t0;
        changes_.touch();
    }
    // A separate copy for the worker, since the entries themselves move into the same closure and
    // on to the posted callback.
    auto plan = entries[index].plan;
    scheduler_.runDetached(
        [executor, plan = std::move(plan), post = tasks_.poster(), this, executorKeep = executor,
         entries = std::move(entries), index, result = std::move(result), t0]() mutable {
            auto report = executor->execute(plan); // worker thread; blocks on the system
            post([this, executor = std::move(executorKeep), entries = std::move(entries), index,
                  result = std::move(result), t0, report = std::move(report)]() mutable {
                if (report.termination == daziru::uninstall::TerminationOutcome::refused) {
                    result.refused.push_back(entries[index].title);
                }
                const auto& planned = entries[index].plan;
                const bool byTool =
                    planned.removesAppBundle() && daziru::uninstall::UninstallExecutor::removedByTool(*planned.app);
                // An application that was to go to the Trash but could not: all of it stayed. (One
                // that would not quit is told apart, and a protected one is never offered.)
                if (planned.removesAppBundle() && !byTool) {
                    const auto bundle = std::find_if(report.items.begin(), report.items.end(),
                                                     [](const auto& item) { return item.isAppBundle(); });
                    if (bundle != report.items.end() && (bundle->outcome.kind == ItemOutcome::Kind::failed ||
                                                         bundle->outcome.kind == ItemOutcome::Kind::needsAuthorization ||
                                                         bundle->outcome == ItemOutcome::skipped(
                                                                                daziru::uninstall::SkipReason::outsideAllowedPlaces))) {
                        result.stayed.push_back(entries[index].title);
                        // Skipped before any attempt: listed with why, like a failure.
                        if (bundle->outcome.kind == ItemOutcome::Kind::skipped) {
                            result.failed.push_back(bundle->url);
                            result.failureKeys[bundle->url] = "apps.why.outside";
                        }
                    }
                }
                for (const auto& item : report.items) {
                    const auto path = planned.app ? shownName(*planned.app, item.url) : AppFormat::loggedPath(item.url);
                    // Only a name that differs from the path is stored, which happens for a
                    // package's own row.
                    if (planned.app && path != AppFormat::loggedPath(item.url)) result.names[item.url] = path;
                    if (byTool && item.url == planned.app->url) {
                        const auto run = toolRun(entries[index].title, planned.app->source, item.outcome);
                        logLine("apps", toolRunLine(run, path));
                        result.toolRuns.push_back(run);
                    }
                    // Trashed items count in both freed and trashed, uninstalled ones only in
                    // freed: 100 bytes trashed and 40 uninstalled give freed 140 and trashed 100.
                    // Skipped items, those already gone and those that need an administrator add
                    // nothing to the totals.
                    switch (item.outcome.kind) {
                    case ItemOutcome::Kind::movedToTrash:
                        result.freed += item.size;
                        result.trashed += item.size;
                        ++result.removedCount;
                        logLine("apps", "trashed " + path);
                        break;
                    case ItemOutcome::Kind::uninstalled:
                        result.freed += item.size;
                        ++result.removedCount;
                        ++result.uninstalledCount;
                        logLine("apps", "uninstalled " + path);
                        break;
                    case ItemOutcome::Kind::failed: {
                        const auto& failure = item.outcome.failure;
                        result.failed.push_back(item.url);
                        result.failureKeys[item.url] = AppFormat::failureKey(failure);
                        const std::string note = AppFormat::failureNote(failure);
                        logLine("apps", "FAILED " + daziru::uninstall::describe(failure) + " " + path +
                                            (note.empty() ? "" : ": " + note));
                        break;
                    }
                    case ItemOutcome::Kind::skipped:
                        logLine("apps", "skipped (" +
                                            std::string(daziru::uninstall::rawValue(item.outcome.skipReason)) + ") " +
                                            path);
                        break;
                    case ItemOutcome::Kind::alreadyGone:
                        logLine("apps", "already gone " + path);
                        break;
                    case ItemOutcome::Kind::needsAuthorization:
                        result.needsAdmin.push_back(item.url);
                        logLine("apps", "needs administrator, kept " + path);
                        break;
                    }
                }
                // The stage shows each application for a minimum time, even when the run was instant.
                const double minimum = Motion::reduced() ? 0.5 : 1.7;
                const double elapsed = scheduler_.now() - t0;
                // Rounded down to whole milliseconds: with a minimum of 1.7 and 0.4567 seconds
                // elapsed, 1.2433 becomes 1.243. A run that took longer than the minimum waits 0
                // seconds.
                const double wait = elapsed < minimum ? std::floor((minimum - elapsed) * 1000.0) / 1000.0 : 0.0;
                tasks_.after(wait, [this, executor = std::move(executor), entries = std::move(entries), index,
                                    result = std::move(result)]() mutable {
                    SoundEngine::shared().tick();
                    runEntry(std::move(executor), std::move(entries), index + 1, std::move(result));
                });
            });
        },
        TaskPriority::userInitiated);
}

// Drops what the model knew about the processed applications, reloads the list and only then shows
// the result. run_ stays set until that last step, so confirm() refuses a new run in the meantime.
// Locked entries were taken out earlier, so their ticks and stored leftovers are not cleared here.
void AppsModel::finish(AppsResult result, const std::vector<AppsPlanEntry>& entries) {
    {
        Transaction change(changes_);
        for (const auto& entry : entries) {
            // The orphan entry has no application; forgetOrphans() below covers its items.
            if (!entry.plan.app) continue;
            forgetLeftovers(entry.plan.app->url);
            if (checked_.erase(entry.plan.app->url)) changes_.touch();
        }
        forgetOrphans();
    }
    reload([this, result = std::move(result)]() mutable {
        // After the reload the focused application may no longer be in the list, and the focus is
        // cleared in that case.
        if (focusedID_ && !focused()) write(focusedID_, std::optional<std::string>());
        // Meant to run once, because it moves the result out. It is either called at once or
        // handed to loadLeftovers() as its callback.
        auto end = [this, result = std::move(result)]() mutable {
            if (mode_ == AppsMode::orphans) searchOrphans(true);
            // Read before the result is moved into result_, since the voice line below still needs
            // it.
            const auto operation = result.operation;
            {
                Transaction change(changes_, resultAnimation);
                write(run_, {});
                write(result_, std::optional<AppsResult>(std::move(result)));
            }
            logLine("phase", "apps result");
            services_.speak(operation == AppsOperation::reset ? "apps_reset" : "apps_done", "apps: removed", true,
                            std::nullopt);
        };
        const auto* app = focused();
        if (app && !isProtectedApp(*app)) {
            // The focused application may have lost its stored leftovers above, so they are loaded
            // first and the result appears when they are there.
            loadLeftovers(*app, std::move(end));
        } else {
            end();
        }
    });
}

} // namespace vuzavo
