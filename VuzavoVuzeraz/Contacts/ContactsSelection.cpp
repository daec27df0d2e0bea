/*
 * Changes the two sets of chosen ids and sums up a count of choices as none, some or all.
 */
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

// Unlike setGroups, this replaces the whole choice: issues chosen before but absent from the list
// are dropped.
void ContactsSelection::setIssues(const std::vector<ContactIssue>& issues, bool selected) {
    issues_.clear();
    if (!selected) return;
    for (const ContactIssue& issue : issues) issues_.insert(issue.id());
}

SelectionState ContactsSelection::state(std::size_t chosen, std::size_t total) {
    // Tested first, so an empty list, 0 of 0, is none and not all.
    if (chosen == 0) return SelectionState::none;
    return chosen == total ? SelectionState::all : SelectionState::some;
}

} // namespace vuzavo
