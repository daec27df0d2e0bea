/*
 * Runs the duplicate finder, the merge planner and the issue finder over one list of contacts and
 * gathers the results in a report. Groups come first, because each suggestion is planned from a
 * group and stored under its id.
 */
#include "DaziruContacts/ContactCleanupAnalyzer.h"

namespace daziru::contacts {

std::vector<MergeSuggestion> ContactCleanupReport::preselectedSuggestions() const {
    std::vector<MergeSuggestion> result;
    for (const DuplicateGroup& group : groups) {
        if (!group.isPreselected) continue;
        // A preselected group without a suggestion is skipped, so the result can be shorter than
        // the number of such groups.
        if (auto it = suggestions.find(group.id); it != suggestions.end()) result.push_back(it->second);
    }
    return result;
}

ContactCleanupAnalyzer::ContactCleanupAnalyzer(const PhoneNumberNormalizer& normalizer, DuplicateFinderOptions options)
    : finder_(normalizer, options), planner_(normalizer) {}

ContactCleanupReport ContactCleanupAnalyzer::analyze(const std::vector<ContactSnapshot>& contacts,
                                                     const IgnoreList& ignoring) const {
    ContactCleanupReport report;
    report.contactCount = std::int64_t(contacts.size());
    report.groups = finder_.findGroups(contacts, ignoring);
    // Built once and shared by the planning of all groups.
    MergePlanner::CardIndex index(contacts);
    for (const DuplicateGroup& group : report.groups)
        if (auto suggestion = planner_.suggestion(group, index))
            report.suggestions.emplace(group.id, std::move(*suggestion));
    report.issues = ContactIssueFinder().findIssues(contacts);
    return report;
}

} // namespace daziru::contacts
