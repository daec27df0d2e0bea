/*
 * Ties each tab of the screen to its raw name and to the kinds of groups it lists; groupsIn
 * filters through tabShows, so both follow one rule.
 */
#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"

#include "DaziruPlatform/EnumNames.h"

namespace vuzavo {

using daziru::contacts::DuplicateGroup;
using daziru::contacts::DuplicateGroupKind;

namespace {
// The table holds names alone, so position links them to the tabs: it must keep the order of
// ContactsTab.
constexpr std::array<std::string_view, 4> kTabNames = {"duplicates", "shared", "sameName", "issues"};
}

std::string_view rawValue(ContactsTab tab) { return daziru::platform::enumName(kTabNames, tab); }
std::optional<ContactsTab> contactsTabFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<ContactsTab>(kTabNames, name);
}

bool tabShows(ContactsTab tab, DuplicateGroupKind kind) {
    switch (tab) {
    case ContactsTab::duplicates:
        return kind == DuplicateGroupKind::duplicate;
    case ContactsTab::shared:
        return kind == DuplicateGroupKind::possiblySharedNumber || kind == DuplicateGroupKind::possiblySharedEmail;
    case ContactsTab::sameName:
        return kind == DuplicateGroupKind::sameNameOnly;
    // This tab lists faulty cards, not groups, so no kind belongs to it and groupsIn returns an
    // empty list.
    case ContactsTab::issues:
        break;
    }
    return false;
}

std::vector<DuplicateGroup> groupsIn(const std::vector<DuplicateGroup>& groups, ContactsTab tab) {
    std::vector<DuplicateGroup> shown;
    for (const DuplicateGroup& group : groups)
        if (tabShows(tab, group.kind)) shown.push_back(group);
    return shown;
}

} // namespace vuzavo
