#include "DaziruPrivacy/Persistence.h"

namespace daziru::privacy {

namespace {
constexpr std::array<std::string_view, 7> sourceNames = {"userLaunchAgents", "globalLaunchAgents", "launchDaemons",
                                                         "loginItems", "browserExtensions", "safariExtensions",
                                                         "configurationProfiles"};
} // namespace

std::string_view rawValue(AuditSource source) { return sourceNames[static_cast<std::size_t>(source)]; }

std::optional<AuditSource> auditSourceFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < sourceNames.size(); ++i) {
        if (sourceNames[i] == raw) return kAllAuditSources[i];
    }
    return std::nullopt;
}

std::map<FindingSeverity, int> ProtectionReport::countsBySeverity() const {
    std::map<FindingSeverity, int> counts;
    for (const PersistenceFinding& finding : findings) ++counts[finding.severity];
    return counts;
}

} // namespace daziru::privacy
