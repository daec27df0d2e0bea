#pragma once

#include "DaziruUninstall/Models.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// What one removal run is to do.
struct UninstallPlan {
    enum class Mode {
        uninstall,     // quit the application, remove the leftovers, then trash the bundle
        reset,         // quit the application and remove the leftovers; the bundle stays
        orphanCleanup, // leftovers of applications that are gone; no application involved
    };

    Mode mode = Mode::uninstall;
    std::optional<InstalledApp> app;
    std::vector<Leftover> leftovers; // in removal order

    // Strong and exact leftovers only, in their given order; weak ones are dropped.
    static UninstallPlan uninstall(const InstalledApp& app, const std::vector<Leftover>& leftovers);
    static UninstallPlan reset(const InstalledApp& app, const std::vector<Leftover>& leftovers);
    // The items of all groups, group after group.
    static UninstallPlan orphanCleanup(const std::vector<OrphanGroup>& groups);

    bool removesAppBundle() const { return mode == Mode::uninstall && app.has_value(); }
    // What goes to the Trash with a home-only application besides its folder: its menu entries
    // and icons (nothing when the application stays).
    const std::vector<std::string>& homeItems() const;
    // The kind a home-only application's entry or icon is listed and reported as.
    static LeftoverKind homeItemKind(std::string_view path);
    // What an entry or icon occupies on disk now (they carry no measured size of their own).
    static std::int64_t homeItemSize(const std::string& path);
    // The bundle (0 while not measured) when it goes too, its entries and icons as they are on
    // disk now, plus every leftover: the sum of the rows a confirmation lists.
    std::int64_t totalSize() const;

    bool operator==(const UninstallPlan&) const = default;
};
inline constexpr std::array<UninstallPlan::Mode, 3> kAllUninstallModes = {
    UninstallPlan::Mode::uninstall, UninstallPlan::Mode::reset, UninstallPlan::Mode::orphanCleanup};
std::string_view rawValue(UninstallPlan::Mode mode);
std::optional<UninstallPlan::Mode> uninstallModeFromRawValue(std::string_view raw);

// How quitting the application went.
enum class TerminationOutcome { notRunning, terminated, refused };
inline constexpr std::array<TerminationOutcome, 3> kAllTerminationOutcomes = {
    TerminationOutcome::notRunning, TerminationOutcome::terminated, TerminationOutcome::refused};
std::string_view rawValue(TerminationOutcome outcome);
std::optional<TerminationOutcome> terminationOutcomeFromRawValue(std::string_view raw);

// Why nothing was attempted for an item.
enum class SkipReason {
    appStillRunning,      // the application did not quit in time
    protectedApp,         // this application or an Apple system application
    outsideAllowedPlaces, // the item does not resolve to a place the run may remove from
    cancelled,            // the administrator prompt was dismissed
    appNotRemoved,        // the application's own removal did not happen, so its data stays
};
inline constexpr std::array<SkipReason, 5> kAllSkipReasons = {SkipReason::appStillRunning, SkipReason::protectedApp,
                                                              SkipReason::outsideAllowedPlaces, SkipReason::cancelled,
                                                              SkipReason::appNotRemoved};
std::string_view rawValue(SkipReason reason);
std::optional<SkipReason> skipReasonFromRawValue(std::string_view raw);

// Why an attempted removal failed.
struct RemovalFailure {
    enum class Kind {
        trashFailed,          // moving to the Trash failed; `code` is the system error
        launchJobStillLoaded, // the job stayed loaded after the unload, so the file was not touched
        toolMissing,          // the removal tool at `tool` does not exist
        toolFailed,           // the removal tool at `tool` ended with the status `code`
        stillInstalled,       // the tool at `tool` ended with the status `code`, yet the application is still there
        editFailed,           // rewriting the file failed; `code` is the system error
        noFreeTrashName,      // every name the Trash could give the item is taken: emptying it makes room
    };
    Kind kind = Kind::trashFailed;
    int code = 0;       // the system error or the tool's status
    std::string tool;   // toolMissing and toolFailed
    std::string reason; // trashFailed and noFreeTrashName: the Trash's own words, when it gave any

    static RemovalFailure trashFailed(int code, std::string reason = {}) {
        return {Kind::trashFailed, code, {}, std::move(reason)};
    }
    static RemovalFailure launchJobStillLoaded() { return {Kind::launchJobStillLoaded, 0, {}, {}}; }
    static RemovalFailure toolMissing(std::string tool) { return {Kind::toolMissing, 0, std::move(tool), {}}; }
    static RemovalFailure toolFailed(std::string tool, int status) {
        return {Kind::toolFailed, status, std::move(tool), {}};
    }
    static RemovalFailure stillInstalled(std::string tool, int status) {
        return {Kind::stillInstalled, status, std::move(tool), {}};
    }
    static RemovalFailure editFailed(int code) { return {Kind::editFailed, code, {}, {}}; }
    static RemovalFailure noFreeTrashName(std::string reason) {
        return {Kind::noFreeTrashName, 0, {}, std::move(reason)};
    }
    bool operator==(const RemovalFailure&) const = default;
};
// "trashFailed(code: 13)", "launchJobStillLoaded", "toolMissing(/usr/bin/flatpak)",
// "toolFailed(/usr/bin/snap, status: 1)", "stillInstalled(/usr/bin/flatpak, status: 0)",
// "editFailed(code: 13)" or "noFreeTrashName", as the run's log writes failures (the reason is
// written apart).
std::string describe(const RemovalFailure& failure);

// What happened to one item. Only the payload of the outcome's kind is set; the factories keep
// the others at their defaults, so equality compares the kind and then its payload.
struct ItemOutcome {
    // `uninstalled`: the application's own tool (Flatpak, snap, the package manager) removed it.
    enum class Kind { movedToTrash, alreadyGone, needsAuthorization, failed, skipped, uninstalled };
    Kind kind = Kind::alreadyGone;
    std::optional<std::string> trashLocation;            // movedToTrash: where the item lies now, when known
    RemovalFailure failure;                              // failed
    SkipReason skipReason = SkipReason::appStillRunning; // skipped

    static ItemOutcome movedToTrash(std::optional<std::string> location) {
        ItemOutcome outcome;
        outcome.kind = Kind::movedToTrash;
        outcome.trashLocation = std::move(location);
        return outcome;
    }
    static ItemOutcome alreadyGone() { return {}; }
    static ItemOutcome uninstalled() {
        ItemOutcome outcome;
        outcome.kind = Kind::uninstalled;
        return outcome;
    }
    static ItemOutcome needsAuthorization() {
        ItemOutcome outcome;
        outcome.kind = Kind::needsAuthorization;
        return outcome;
    }
    static ItemOutcome failedWith(RemovalFailure failure) {
        ItemOutcome outcome;
        outcome.kind = Kind::failed;
        outcome.failure = failure;
        return outcome;
    }
    static ItemOutcome skipped(SkipReason reason) {
        ItemOutcome outcome;
        outcome.kind = Kind::skipped;
        outcome.skipReason = reason;
        return outcome;
    }
    bool operator==(const ItemOutcome&) const = default;
};
// The case name: "movedToTrash", "alreadyGone", "needsAuthorization", "failed", "skipped",
// "uninstalled".
std::string_view rawValue(ItemOutcome::Kind kind);

// The result for one item: a leftover, or the application bundle (no kind).
struct ItemResult {
    std::string url;
    std::optional<LeftoverKind> kind;
    std::int64_t size = 0;
    ItemOutcome outcome;

    bool isAppBundle() const { return !kind.has_value(); }
    bool operator==(const ItemResult&) const = default;
};

// What a run did: how quitting went (absent without an application or for a protected one) and
// one result per item in the order they were acted on: the bundle first when the plan removes
// it, then the entries and icons that go with it, then each leftover in plan order.
struct UninstallReport {
    std::optional<TerminationOutcome> termination;
    std::vector<ItemResult> items;

    // URLs of the items left in place for want of administrator rights, in item order.
    std::vector<std::string> needsAuthorization() const;
    std::int64_t trashedBytes() const;
    // Every item trashed, uninstalled or already gone (true without items).
    bool isComplete() const;

    bool operator==(const UninstallReport&) const = default;
};

} // namespace daziru::uninstall
