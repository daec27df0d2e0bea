#pragma once

#include "DaziruContacts/ContactIssues.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <cstddef>
#include <set>
#include <string>
#include <utility>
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

    // After an analysis, group by group and issue by issue: a preselected group is chosen; with
    // keepChoices a group that existed before keeps its earlier state and a chosen issue still
    // present stays chosen, without it no issue is chosen.
    bool keepsGroup(const daziru::contacts::DuplicateGroup& group, bool existedBefore, bool keepChoices) const {
        return keepChoices && existedBefore ? groups_.count(group.id) > 0 : group.isPreselected;
    }
    bool keepsIssue(const daziru::contacts::ContactIssue& issue, bool keepChoices) const {
        return keepChoices && issues_.count(issue.id()) > 0;
    }
    // The renewed choices, gathered with the rules above.
    static ContactsSelection of(std::set<std::string> groups, std::set<std::string> issues) {
        ContactsSelection selection;
        selection.groups_ = std::move(groups);
        selection.issues_ = std::move(issues);
        return selection;
    }

    // none for zero chosen, all when every one of `total` is chosen, some otherwise.
    static SelectionState state(std::size_t chosen, std::size_t total);

    bool operator==(const ContactsSelection&) const = default;

private:
    static void toggle(std::set<std::string>& set, const std::string& id);

    std::set<std::string> groups_;
    std::set<std::string> issues_;
};

} // namespace vuzavo
