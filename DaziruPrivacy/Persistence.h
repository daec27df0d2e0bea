/*
 * Holds the records of a protection audit, from one found item to the finished report. A
 * PersistenceItem says what was found; a PersistenceFinding wraps it with a severity, the reasons
 * and the operations that would remove it; a ProtectionReport gathers the findings with the
 * coverage reached for the sources. They are plain values compared by content, and the two tagged
 * types, PersistenceKind and FindingReason, compare their extra fields just where the tag gives
 * them a meaning.
 */
#pragma once

#include "DaziruPlatform/StartupFile.h"
#include "DaziruPrivacy/AdwareIndicators.h"
#include "DaziruPrivacy/CodeSignature.h"
#include "DaziruPrivacy/Models.h"
#include "DaziruPrivacy/Operations.h"
#include "DaziruPrivacy/XProtect.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::privacy {

// What sort of persistence item was found; `browser` only for browser extensions.
struct PersistenceKind {
    enum class Kind {
        userLaunchAgent,
        globalLaunchAgent,
        launchDaemon,
        browserExtension,
        safariExtension,
        configurationProfile
    };
    Kind kind = Kind::userLaunchAgent;
    Browser browser = Browser::safari;

    static PersistenceKind of(Kind kind) { return {kind, Browser::safari}; }
    static PersistenceKind browserExtension(Browser browser) { return {Kind::browserExtension, browser}; }
    // The browser counts only for browserExtension: two user agents are equal whatever browser
    // value they carry, while extensions in two different browsers differ.
    bool operator==(const PersistenceKind& other) const {
        return kind == other.kind && (kind != Kind::browserExtension || browser == other.browser);
    }
    // Linux autostart entries and user units are filed as user or global agents, so they count as
    // launch jobs too.
    bool isLaunchJob() const {
        return kind == Kind::userLaunchAgent || kind == Kind::globalLaunchAgent || kind == Kind::launchDaemon;
    }
};

struct PersistenceItem {
    std::string id; // stable key: "launchd:<plist>", "autostart:<file>", "systemd-user:<file>", "ext:...", ...
    PersistenceKind kind;
    std::string identifier;
    std::optional<std::string> name;
    std::optional<std::string> sourceURL;
    std::optional<std::string> programURL;
    bool runAtLoad = false;
    bool keepAlive = false;
    bool isDisabled = false;
    std::optional<SignatureAssessment> signature;
    std::vector<std::string> permissions;
    std::vector<std::string> hostPermissions;
    bool operator==(const PersistenceItem&) const = default;
};

// The numbers rise with gravity and the audit sorts by comparing them, so a new grade needs a
// value in the right place and a wider range in findingSeverityFromRawValue.
enum class FindingSeverity : int { info = 0, suspicious = 1, likelyMalicious = 2 };
inline constexpr std::array<FindingSeverity, 3> kAllFindingSeverities = {
    FindingSeverity::info, FindingSeverity::suspicious, FindingSeverity::likelyMalicious};
constexpr std::optional<FindingSeverity> findingSeverityFromRawValue(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<FindingSeverity>(raw);
}

struct FindingReason {
    enum class Kind {
        knownAdware,
        impersonatesApple,
        unsigned_,
        adHocSigned,
        invalidSignature,
        notNotarized,
        programMissing,
        programUnresolved,
        temporaryLocation,
        sharedUserLocation,
        hiddenLocation,
        randomLookingLabel,
        labelDiffersFromFileName,
        inlineShellCommand,
        runsScript,
        broadHostAccess,
        sensitivePermissions,
        notFromStore,
        unsignedAddon,
        configurationProfileInstalled,
        minesCryptocurrency, // the command line of a miner (CommandLineSignals)
        downloadsAndRuns,    // the command line fetches code and runs it
        notAnEntry,          // a file of a start-up folder that nothing loads (a folder, a FIFO, a link to nothing...)
    };
    Kind kind = Kind::unsigned_;
    AdwareFamily family = AdwareFamily::vSearch;                           // knownAdware only
    platform::StartupFileFault fault = platform::StartupFileFault::folder; // notAnEntry only

    // Not explicit, so a bare Kind can be pushed into a list of reasons; family and fault then
    // keep defaults that mean nothing for that kind.
    FindingReason(Kind kind = Kind::unsigned_) : kind(kind) {}
    static FindingReason knownAdware(AdwareFamily family) {
        FindingReason reason(Kind::knownAdware);
        reason.family = family;
        return reason;
    }
    static FindingReason notAnEntry(platform::StartupFileFault fault) {
        FindingReason reason(Kind::notAnEntry);
        reason.fault = fault;
        return reason;
    }
    bool operator==(const FindingReason& other) const {
        return kind == other.kind && (kind != Kind::knownAdware || family == other.family) &&
               (kind != Kind::notAnEntry || fault == other.fault);
    }
};

struct PersistenceFinding {
    PersistenceItem item;
    FindingSeverity severity = FindingSeverity::info;
    std::vector<FindingReason> reasons;
    std::vector<PrivacyOperation> remediation; // in the order to run; empty: removal by hand
    std::vector<std::string> requiresQuitting;
    bool isTrusted = false;
    bool operator==(const PersistenceFinding&) const = default;

    const std::string& id() const { return item.id; }
    bool requiresManualRemoval() const { return remediation.empty(); }
    // A finding is ticked beforehand only at the highest grade, with something to run and no trust
    // mark: a likelyMalicious Safari extension has an empty remediation and so is not preselected.
    bool isPreselected() const {
        return severity == FindingSeverity::likelyMalicious && !remediation.empty() && !isTrusted;
    }
};

enum class AuditSource {
    userLaunchAgents,
    globalLaunchAgents,
    launchDaemons,
    loginItems,
    browserExtensions,
    safariExtensions,
    configurationProfiles,
};
inline constexpr std::array<AuditSource, 7> kAllAuditSources = {
    AuditSource::userLaunchAgents,     AuditSource::globalLaunchAgents, AuditSource::launchDaemons,
    AuditSource::loginItems,           AuditSource::browserExtensions,  AuditSource::safariExtensions,
    AuditSource::configurationProfiles};
std::string_view rawValue(AuditSource source);
std::optional<AuditSource> auditSourceFromRawValue(std::string_view raw);

// complete must stay the first enumerator: the Linux part of the audit reads new coverage entries
// from the map, which start at value zero, and takes that as nothing hidden so far.
enum class CoverageStatus { complete, needsFullDiskAccess, needsAdministrator, unavailable };

// A source absent from coverage was not part of the audit, as with login items on Linux; that
// differs from a covered source with no findings.
struct ProtectionReport {
    std::vector<PersistenceFinding> findings;
    std::map<AuditSource, CoverageStatus> coverage;
    std::optional<XProtectStatus> xprotect;
    bool operator==(const ProtectionReport&) const = default;

    // Findings per severity; a severity without findings has no entry.
    std::map<FindingSeverity, int> countsBySeverity() const;
};

} // namespace daziru::privacy
