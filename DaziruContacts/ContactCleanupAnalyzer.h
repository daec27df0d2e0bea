#pragma once

#include "DaziruContacts/ContactIssues.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/MergePlanner.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace daziru::contacts {

struct ContactCleanupReport {
    std::int64_t contactCount = 0;
    std::vector<DuplicateGroup> groups;                 // the finder's order
    std::map<std::string, MergeSuggestion> suggestions; // by group id
    std::vector<ContactIssue> issues;

    // The suggestions of the preselected groups, in group order.
    std::vector<MergeSuggestion> preselectedSuggestions() const;
    bool operator==(const ContactCleanupReport&) const = default;
};

// One complete analysis of an address book: groups, one merge plan per group, faulty cards.
class ContactCleanupAnalyzer {
public:
    ContactCleanupAnalyzer(const PhoneNumberNormalizer& normalizer, DuplicateFinderOptions options);

    const DuplicateFinder& finder() const { return finder_; }
    const MergePlanner& planner() const { return planner_; }

    ContactCleanupReport analyze(const std::vector<ContactSnapshot>& contacts, const IgnoreList& ignoring) const;

private:
    DuplicateFinder finder_;
    MergePlanner planner_;
};

} // namespace daziru::contacts
