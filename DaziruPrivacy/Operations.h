#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/ScannedItem.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/SQLiteDatabase.h"
#include "DaziruPrivacy/Support.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace daziru::privacy {

// A launchd domain: one user's graphical domain or the system domain.
struct LaunchDomain {
    enum class Kind { gui, system };
    Kind kind = Kind::system;
    std::uint32_t uid = 0;

    static LaunchDomain gui(std::uint32_t uid) { return {Kind::gui, uid}; }
    static LaunchDomain system() { return {Kind::system, 0}; }
    bool operator==(const LaunchDomain&) const = default;

    std::string target() const; // "gui/501", "system"
};

// One effect of a clean-up.
struct PrivacyOperation {
    enum class Kind { moveToTrash, clearDatabaseRows, bootOut, resetQuickLookCache };
    Kind kind = Kind::moveToTrash;
    std::string url; // the item, or the database
    std::optional<DatabaseClearRecipe> recipe;
    std::string label;
    LaunchDomain domain;
    // The item as the scan found it (see CleanupTarget::scanned); absent when not recorded.
    std::optional<platform::ScannedItem> scanned;

    static PrivacyOperation moveToTrash(std::string url, std::optional<platform::ScannedItem> scanned = std::nullopt) {
        return {Kind::moveToTrash, std::move(url), {}, {}, {}, std::move(scanned)};
    }
    static PrivacyOperation clearDatabaseRows(std::string database, DatabaseClearRecipe recipe,
                                              std::optional<platform::ScannedItem> scanned = std::nullopt) {
        return {Kind::clearDatabaseRows, std::move(database), recipe, {}, {}, std::move(scanned)};
    }
    static PrivacyOperation bootOut(std::string label, LaunchDomain domain) {
        return {Kind::bootOut, {}, {}, std::move(label), domain, {}};
    }
    static PrivacyOperation resetQuickLookCache() { return {Kind::resetQuickLookCache, {}, {}, {}, {}, {}}; }
    // What the operation does and to what; the scan's record is not part of it.
    bool operator==(const PrivacyOperation& other) const {
        return kind == other.kind && url == other.url && recipe == other.recipe && label == other.label &&
               domain == other.domain;
    }
};

// A failed move to the Trash, with an errno value as its code.
struct TrashFailure {
    int code = 0;
    std::string message;
    bool operator==(const TrashFailure&) const = default;
};

// The effects of a clean-up, asked by the executor.
class PrivacyOperations {
public:
    virtual ~PrivacyOperations() = default;
    virtual std::set<std::string> runningBundleIdentifiers() const = 0;
    virtual bool itemExists(const std::string& path) const = 0;
    virtual bool requiresAuthorization(const std::string& path) const = 0;
    // Where the item now lies (absent when not known), or why it could not be moved. With the
    // scan's record, only the item the scan found is moved, reached below the folder it pinned.
    virtual platform::Expected<std::optional<std::string>, TrashFailure>
    moveToTrash(const std::string& path, const std::optional<platform::ScannedItem>& scanned) const = 0;
    // The rows counted before clearing; throws DatabaseError. With the scan's record, only the
    // database the scan found is cleared (DatabaseCleaner::clear of the record).
    virtual std::int64_t clearRows(const std::string& database, DatabaseClearRecipe recipe,
                                   const std::optional<platform::ScannedItem>& scanned) const = 0;
    // True when the job is no longer loaded afterwards.
    virtual bool bootOut(const std::string& label, const LaunchDomain& domain) const = 0;
    virtual bool resetQuickLookCache() const = 0;
};

// A job in a user's graphical domain whose label ends in ".service" is a systemd user unit:
// Linux stops it with systemctl, not launchctl.
bool isSystemdUserUnit(const std::string& label, const LaunchDomain& domain);
// What stopping the job runs, as a person would type it: "systemctl --user disable --now
// <unit>" for a systemd user unit, else "launchctl bootout <domain>/<label>".
std::string bootOutCommandLine(const std::string& label, const LaunchDomain& domain);

// The live effects: the freedesktop Trash, the database cleaner, and the service tools run
// through the command runner. A job in a user's graphical domain whose label ends in ".service"
// is a systemd user unit and is disabled and stopped with systemctl; other jobs go to launchctl
// at its path, which Linux does not have (no launchd job can be loaded there).
class SystemPrivacyOperations : public PrivacyOperations {
public:
    SystemPrivacyOperations(const CommandRunner& commands, PrivacyEnvironment environment = PrivacyEnvironment::live())
        : commands(&commands), environment(std::move(environment)) {}

    std::set<std::string> runningBundleIdentifiers() const override;
    bool itemExists(const std::string& path) const override;
    // Anything outside the user's home (and outside the user's own temporary folder) needs
    // administrator rights whoever runs the program, root included; inside, a folder that cannot
    // be written does too.
    bool requiresAuthorization(const std::string& path) const override;
    platform::Expected<std::optional<std::string>, TrashFailure>
    moveToTrash(const std::string& path, const std::optional<platform::ScannedItem>& scanned) const override;
    std::int64_t clearRows(const std::string& database, DatabaseClearRecipe recipe,
                           const std::optional<platform::ScannedItem>& scanned) const override;
    bool bootOut(const std::string& label, const LaunchDomain& domain) const override;
    bool resetQuickLookCache() const override;

    const CommandRunner* commands;
    PrivacyEnvironment environment;
    // Where systemctl is looked for, first found wins.
    std::vector<std::string> systemctlCandidates = {"/usr/bin/systemctl", "/bin/systemctl"};
    std::string launchctl = "/bin/launchctl";
    std::string qlmanage = "/usr/bin/qlmanage";
};

} // namespace daziru::privacy
