/*
 * Gives audit sources their text names, turns such names back into sources, and counts a report's
 * findings by severity.
 */
#include "DaziruPrivacy/Persistence.h"

#include "DaziruPlatform/EnumNames.h"

namespace daziru::privacy {

namespace {
// The names stand in the order of AuditSource's enumerators, the only link between the two:
// reorder or extend both together.
constexpr std::array<std::string_view, 7> sourceNames = {
    "userLaunchAgents",  "globalLaunchAgents", "launchDaemons",        "loginItems",
    "browserExtensions", "safariExtensions",   "configurationProfiles"};
} // namespace

std::string_view rawValue(AuditSource source) { return daziru::platform::enumName(sourceNames, source); }
std::optional<AuditSource> auditSourceFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<AuditSource>(sourceNames, raw);
}

std::map<FindingSeverity, int> ProtectionReport::countsBySeverity() const {
    std::map<FindingSeverity, int> counts;
    for (const PersistenceFinding& finding : findings) ++counts[finding.severity];
    return counts;
}

} // namespace daziru::privacy
