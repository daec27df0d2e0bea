#pragma once

#include "DaziruContacts/ContactIssues.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/MergePlanner.h"
#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vuzavo {

class ContactsModel;

// What the Contacts screens show for a state of the model: the tab and badge tables, the
// overview's figures, the order and details of faulty cards and the decision chips of a group.
// Worked out from the model each time they are drawn; nothing here keeps state.
namespace contacts_look {

struct TabLook {
    QString titleKey;
    QString symbol;
};
TabLook tab(ContactsTab tab);
// The number a tab's tile shows: its groups, or the faulty cards on the issues tab.
std::size_t tabCount(const ContactsModel& model, ContactsTab tab);

struct BadgeLook {
    QString titleKey;
    QString symbol;
    QColor tint;
};
BadgeLook kindBadge(daziru::contacts::DuplicateGroupKind kind);
QString issueBadgeKey(daziru::contacts::ContactIssueKind kind);

// The overview's count swirl: the cards now and after the chosen cleanup; the first is struck
// through while they differ.
struct Counts {
    std::int64_t total = 0;
    std::int64_t remaining = 0;
    bool struck() const { return remaining != total; }
};
Counts counts(const ContactsModel& model);

// The cleanup button of the overview.
struct CleanupButton {
    QString titleKey;
    bool busy = false;
    bool enabled = false;
};
CleanupButton cleanupButton(const ContactsModel& model);

// The faulty cards by kind (in the kinds' order), then by name ignoring case in the user's
// language (an empty name first); equal ones keep the model's order.
std::vector<daziru::contacts::ContactIssue> sortedIssues(const ContactsModel& model);
// Job title, organisation, first phone, first e-mail and first city that are not empty, as stored.
QStringList issueDetails(const daziru::contacts::ContactSnapshot* card);
// The details joined by " · ".
QString detailsLine(const QStringList& details);

// The argument of "contacts.deletesNamed": the first eight names joined by ", ", and " …" when
// there are more; an empty name reads "contacts.unnamed", a phone number as ContactFormat::phone
// shows it (so the names and the ellipsis around it keep their order).
QString deletedNames(const std::vector<DeletedName>& names);

// One chip of a group card's decisions and the choice it hands to the model.
struct ChipLook {
    QString title; // a value shown as it is, or a key when `titleIsKey`
    QString symbol;
    bool selected = false;
    daziru::contacts::MergeChoice choice;
    bool titleIsKey = false;
    QString shownTitle() const;
};
struct ChoiceRow {
    QString titleKey;
    std::vector<ChipLook> chips;
};
// The name row, then one row per conflict other than a name, in the suggestion's order.
std::vector<ChoiceRow> decisionRows(const daziru::contacts::MergeSuggestion& suggestion);
// How many rows decisionRows gives, without making them.
std::size_t decisionRowCount(const daziru::contacts::MergeSuggestion& suggestion);

} // namespace contacts_look

} // namespace vuzavo
