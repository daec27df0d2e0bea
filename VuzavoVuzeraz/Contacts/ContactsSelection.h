#pragma once

#include "DaziruContacts/ContactIssues.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// What the Contacts screen has chosen: the groups to merge and the faulty cards to delete (by
// issue id, "<kind>:<card>"). A value; the model publishes it whole.
class ContactsSelection {
public:
    const std::set<std::string>& groups() const { return groups_; }
    const std::set<std::string>& issues() const { return issues_; }
    bool isEmpty() const { return groups_.empty() && issues_.empty(); }

    void toggleGroup(const std::string& id) { toggle(groups_, id); }
    void toggleIssue(const std::string& id) { toggle(issues_, id); }
    // Adds the groups to the selection or takes them out; other groups keep their state.
    void setGroups(const std::vector<daziru::contacts::DuplicateGroup>& groups, bool selected);
    void setIssues(const std::vector<daziru::contacts::ContactIssue>& issues, bool selected);

    // After an analysis: the preselected groups are chosen; with keepChoices a group that existed
    // before keeps its earlier state and the chosen issues still present stay chosen, without it
    // no issue is chosen.
    void renew(const std::vector<daziru::contacts::DuplicateGroup>& groups,
               const std::set<std::string>& previousGroups, const std::vector<daziru::contacts::ContactIssue>& issues,
               bool keepChoices);

    // none for zero chosen, all when every one of `total` is chosen, some otherwise.
    static SelectionState state(std::size_t chosen, std::size_t total);

    bool operator==(const ContactsSelection&) const = default;

private:
    static void toggle(std::set<std::string>& set, const std::string& id);

    std::set<std::string> groups_;
    std::set<std::string> issues_;
};

} // namespace vuzavo
