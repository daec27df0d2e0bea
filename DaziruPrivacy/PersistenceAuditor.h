#pragma once

#include "DaziruPlatform/Autostart.h"
#include "DaziruPlatform/SystemdUnits.h"
#include "DaziruPrivacy/CodeSignature.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Persistence.h"
#include "DaziruPrivacy/Support.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::privacy {

struct PluginKitEntry {
    std::string identifier;
    std::map<std::string, std::string> values;
    bool operator==(const PluginKitEntry&) const = default;
};

// Audits what makes code start again by itself: launch agents and daemons (and, on Linux, XDG
// autostart entries and systemd user units), browser and Safari extensions and configuration
// profiles. Reads files and runs tools only through its environment and interfaces; never fails.
class PersistenceAuditor {
public:
    PersistenceAuditor(PrivacyEnvironment environment, const CodeSignatureProbe& signatures,
                       const CommandRunner& commands, const AccessProbe& access)
        : environment(std::move(environment)), signatures(&signatures), commands(&commands), access(&access) {}

    // Every source audited, findings sorted by severity (highest first), then identifier.
    ProtectionReport audit() const;

    PersistenceFinding launchJobFinding(const std::string& plist, PersistenceKind kind) const;
    // An XDG autostart entry; the machine-wide ones are global launch agents.
    PersistenceFinding autostartFinding(const platform::AutostartEntry& entry) const;
    // A systemd user unit; the machine-wide ones are global launch agents.
    PersistenceFinding userUnitFinding(const platform::SystemdUnitFile& unit) const;

    std::vector<PersistenceFinding> chromiumExtensions(const BrowserProfile& profile) const;
    std::vector<PersistenceFinding> firefoxExtensions(const BrowserProfile& profile) const;

    static FindingSeverity severity(const std::vector<FindingReason>& reasons,
                                    const std::optional<SignatureAssessment>& signature);
    // `userPrograms` is the home's ~/.local/bin in the same (logical) form as `path`: the
    // standard place for a user's own programs, so its leading ".local" is no hidden folder.
    static std::vector<FindingReason> locationReasons(const std::string& path, const std::string& userPrograms);
    std::vector<FindingReason> locationReasons(const std::string& path) const;
    static bool isMachO(const std::string& path);
    static std::optional<std::string> localizedName(const nlohmann::json& manifest, const std::string& folder);
    static std::vector<PluginKitEntry> parsePluginKit(std::string_view output);
    static std::vector<std::string> parseProfileIdentifiers(std::string_view output);

    static const std::set<std::string>& interpreters();
    static const std::set<std::string>& sensitivePermissions();
    static const std::set<std::string>& broadHosts();
    // The update hosts of the Chrome Web Store, Microsoft Edge Add-ons and Opera add-ons.
    static const std::vector<std::string>& storeUpdateHosts();

    PrivacyEnvironment environment;
    const CodeSignatureProbe* signatures;
    const CommandRunner* commands;
    const AccessProbe* access;

private:
    // A regular file in the user's home that no package manager of the user's put there.
    bool isUsersOwnProgram(const std::string& path) const;

    struct LaunchJob {
        std::string id;
        std::string source; // the file that defines the job
        std::string label;
        std::string fileLabel; // what the file's name says the label is
        std::optional<std::string> program;
        std::vector<std::string> arguments;
        bool runAtLoad = false;
        bool keepAlive = false;
        bool isDisabled = false;
    };

    PersistenceFinding judgeLaunchJob(const LaunchJob& job, PersistenceKind kind,
                                      std::vector<PrivacyOperation> remediation) const;
    std::pair<std::vector<PersistenceFinding>, CoverageStatus> browserExtensionFindings() const;
    std::pair<std::vector<PersistenceFinding>, CoverageStatus> safariExtensionFindings() const;
    std::pair<std::vector<PersistenceFinding>, CoverageStatus> configurationProfileFindings() const;
};

} // namespace daziru::privacy
