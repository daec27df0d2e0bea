/*
 * Builds the plan a removal run carries out and sums up the report it gives back. Three factories
 * turn an application's leftovers or orphan groups into a plan. The plan's own queries then depend
 * on its mode and on whether it holds an application, through removesAppBundle(). The report's
 * queries walk its item results and pick them by outcome kind. Fixed tables and describe() turn
 * the enumerations and failures into the text used outside the program.
 */
#include "DaziruUninstall/UninstallPlan.h"

#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/ValueTables.h"

#include <functional>
#include <utility>

namespace daziru::uninstall {

namespace {

using detail::RawTable;

// The row count is part of the type. A new enumerator needs a row and a higher count: a count
// without its row still compiles and leaves a row with an empty name, which find("") would then
// match to the enumerator with value 0.
constexpr RawTable<UninstallPlan::Mode, 3> kModes{{{
    {UninstallPlan::Mode::uninstall, "uninstall"},
    {UninstallPlan::Mode::reset, "reset"},
    {UninstallPlan::Mode::orphanCleanup, "orphanCleanup"},
}}};

constexpr RawTable<TerminationOutcome, 3> kTerminations{{{
    {TerminationOutcome::notRunning, "notRunning"},
    {TerminationOutcome::terminated, "terminated"},
    {TerminationOutcome::refused, "refused"},
}}};

constexpr RawTable<SkipReason, 5> kSkipReasons{{{
    {SkipReason::appStillRunning, "appStillRunning"},
    {SkipReason::protectedApp, "protectedApp"},
    {SkipReason::outsideAllowedPlaces, "outsideAllowedPlaces"},
    {SkipReason::cancelled, "cancelled"},
    {SkipReason::appNotRemoved, "appNotRemoved"},
}}};

constexpr RawTable<ItemOutcome::Kind, 6> kOutcomeKinds{{{
    {ItemOutcome::Kind::movedToTrash, "movedToTrash"},
    {ItemOutcome::Kind::alreadyGone, "alreadyGone"},
    {ItemOutcome::Kind::needsAuthorization, "needsAuthorization"},
    {ItemOutcome::Kind::failed, "failed"},
    {ItemOutcome::Kind::skipped, "skipped"},
    {ItemOutcome::Kind::uninstalled, "uninstalled"},
}}};

// Copies in the given order, because a plan's leftovers are also its removal order.
std::vector<Leftover> preselectedOnly(const std::vector<Leftover>& leftovers) {
    std::vector<Leftover> kept;
    for (const auto& leftover : leftovers) {
        if (leftover.isPreselected()) kept.push_back(leftover);
    }
    return kept;
}

} // namespace

std::string_view rawValue(UninstallPlan::Mode mode) { return kModes.name(mode); }
std::optional<UninstallPlan::Mode> uninstallModeFromRawValue(std::string_view raw) { return kModes.find(raw); }
std::string_view rawValue(TerminationOutcome outcome) { return kTerminations.name(outcome); }
std::optional<TerminationOutcome> terminationOutcomeFromRawValue(std::string_view raw) {
    return kTerminations.find(raw);
}
std::string_view rawValue(SkipReason reason) { return kSkipReasons.name(reason); }
std::optional<SkipReason> skipReasonFromRawValue(std::string_view raw) { return kSkipReasons.find(raw); }
std::string_view rawValue(ItemOutcome::Kind kind) { return kOutcomeKinds.name(kind); }

std::string describe(const RemovalFailure& failure) {
    switch (failure.kind) {
    case RemovalFailure::Kind::launchJobStillLoaded:
        return "launchJobStillLoaded";
    case RemovalFailure::Kind::toolMissing:
        return "toolMissing(" + failure.tool + ")";
    case RemovalFailure::Kind::toolFailed:
        return "toolFailed(" + failure.tool + ", status: " + std::to_string(failure.code) + ")";
    case RemovalFailure::Kind::stillInstalled:
        return "stillInstalled(" + failure.tool + ", status: " + std::to_string(failure.code) + ")";
    case RemovalFailure::Kind::editFailed:
        return "editFailed(code: " + std::to_string(failure.code) + ")";
    case RemovalFailure::Kind::noFreeTrashName:
        return "noFreeTrashName";
    // Leaves the switch for the return below it, so a kind without a case of its own would be
    // written as a Trash failure too.
    case RemovalFailure::Kind::trashFailed:
        break;
    }
    return "trashFailed(code: " + std::to_string(failure.code) + ")";
}

UninstallPlan UninstallPlan::uninstall(const InstalledApp& app, const std::vector<Leftover>& leftovers) {
    return {Mode::uninstall, app, preselectedOnly(leftovers)};
}

UninstallPlan UninstallPlan::reset(const InstalledApp& app, const std::vector<Leftover>& leftovers) {
    return {Mode::reset, app, preselectedOnly(leftovers)};
}

// Takes the groups' items as they are: unlike the two factories above, it does not filter by
// preselection or drop duplicates. With no application set, removesAppBundle() is false and
// homeItems() is empty.
UninstallPlan UninstallPlan::orphanCleanup(const std::vector<OrphanGroup>& groups) {
    UninstallPlan plan{Mode::orphanCleanup, std::nullopt, {}};
    for (const auto& group : groups)
        plan.leftovers.insert(plan.leftovers.end(), group.items.begin(), group.items.end());
    return plan;
}

// Returns a reference, so the empty answer needs a vector that outlives the call. Otherwise the
// reference points into this plan and is valid only as long as its application is.
const std::vector<std::string>& UninstallPlan::homeItems() const {
    static const std::vector<std::string> none;
    return removesAppBundle() ? app->homeEntries : none;
}

LeftoverKind UninstallPlan::homeItemKind(std::string_view path) {
    // The ending is compared case by case: "a.desktop" is an entry, while "a.png" and "a.DESKTOP"
    // count as icons.
    return path.ends_with(".desktop") ? LeftoverKind::desktopEntry : LeftoverKind::icon;
}

std::int64_t UninstallPlan::homeItemSize(const std::string& path) { return FileSystemHelpers::allocatedSize(path); }

std::int64_t UninstallPlan::totalSize() const {
    std::int64_t total = removesAppBundle() ? app->sizeOnDisk.value_or(0) : 0;
    // Entries and icons are measured anew on each call, so this touches the disk and can change
    // between calls. An unmeasured bundle, one entry of 4096 and leftovers of 1000 and 500 give
    // 5596.
    for (const auto& item : homeItems()) total += homeItemSize(item);
    for (const auto& leftover : leftovers) total += leftover.sizeOnDisk;
    return total;
}

std::vector<std::string> UninstallReport::needsAuthorization() const {
    std::vector<std::string> urls;
    for (const auto& item : items) {
        if (item.outcome.kind == ItemOutcome::Kind::needsAuthorization) urls.push_back(item.url);
    }
    return urls;
}

std::int64_t UninstallReport::trashedBytes() const {
    std::int64_t total = 0;
    for (const auto& item : items) {
        // Items removed by a tool are left out even when they carry a size, as they did not go to
        // the Trash.
        if (item.outcome.kind == ItemOutcome::Kind::movedToTrash) total += item.size;
    }
    return total;
}

bool UninstallReport::isComplete() const {
    for (const auto& item : items) {
        // One item that failed, was skipped or needs authorization is enough to make the run
        // incomplete.
        if (item.outcome.kind != ItemOutcome::Kind::movedToTrash &&
            item.outcome.kind != ItemOutcome::Kind::alreadyGone &&
            item.outcome.kind != ItemOutcome::Kind::uninstalled) {
            return false;
        }
    }
    return true;
}

} // namespace daziru::uninstall
