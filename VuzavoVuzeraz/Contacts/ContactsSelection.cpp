#include "VuzavoVuzeraz/Contacts/ContactsSelection.h"

namespace vuzavo {

using daziru::contacts::ContactIssue;
using daziru::contacts::DuplicateGroup;

void ContactsSelection::toggle(std::set<std::string>& set, const std::string& id) {
    if (!set.erase(id)) set.insert(id);
}

void ContactsSelection::setGroups(const std::vector<DuplicateGroup>& groups, bool selected) {
    for (const DuplicateGroup& group : groups)
        if (selected)
            groups_.insert(group.id);
        else
            groups_.erase(group.id);
}

void ContactsSelection::setIssues(const std::vector<ContactIssue>& issues, bool selected) {
    issues_.clear();
    if (!selected) return;
    for (const ContactIssue& issue : issues) issues_.insert(issue.id());
}

void ContactsSelection::renew(const std::vector<DuplicateGroup>& groups, const std::set<std::string>& previousGroups,
                              const std::vector<ContactIssue>& issues, bool keepChoices) {
    std::set<std::string> chosen;
    for (const DuplicateGroup& group : groups) {
        bool earlier = keepChoices && previousGroups.count(group.id);
        if (earlier ? groups_.count(group.id) > 0 : group.isPreselected) chosen.insert(group.id);
    }
    std::set<std::string> keptIssues;
    if (keepChoices)
        for (const ContactIssue& issue : issues)
            if (issues_.count(issue.id())) keptIssues.insert(issue.id());
    groups_ = std::move(chosen);
    issues_ = std::move(keptIssues);
}

SelectionState ContactsSelection::state(std::size_t chosen, std::size_t total) {
    if (chosen == 0) return SelectionState::none;
    return chosen == total ? SelectionState::all : SelectionState::some;
}

} // namespace vuzavo
