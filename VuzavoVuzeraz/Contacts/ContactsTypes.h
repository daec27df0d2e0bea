#pragma once

#include "DaziruContacts/ContactsAuthorization.h"
#include "DaziruContacts/DuplicateFinder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

using daziru::contacts::ContactsAuthorizationStatus;
using daziru::contacts::contactsAuthorizationStatusFromRawValue;
using daziru::contacts::rawValue;

// The four tabs of the Contacts screen.
enum class ContactsTab { duplicates, shared, sameName, issues };
inline constexpr std::array<ContactsTab, 4> kAllContactsTabs = {ContactsTab::duplicates, ContactsTab::shared,
                                                                ContactsTab::sameName, ContactsTab::issues};
std::string_view rawValue(ContactsTab tab);
std::optional<ContactsTab> contactsTabFromRawValue(std::string_view name);
// Whether a tab lists groups of this kind (the issues tab lists none).
bool tabShows(ContactsTab tab, daziru::contacts::DuplicateGroupKind kind);
// The groups a tab shows, in the given order.
std::vector<daziru::contacts::DuplicateGroup> groupsIn(const std::vector<daziru::contacts::DuplicateGroup>& groups,
                                                       ContactsTab tab);

// Where the Contacts screen stands: waiting for permission (with the status that says why),
// loading, ready, working on a cleanup, or failed.
struct ContactsPhase {
    enum class Kind { permission, loading, ready, working, failed };
    Kind kind = Kind::loading;
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::notDetermined; // permission only

    static ContactsPhase permission(ContactsAuthorizationStatus status) { return {Kind::permission, status}; }
    bool operator==(const ContactsPhase& other) const {
        return kind == other.kind && (kind != Kind::permission || status == other.status);
    }
};

// A faulty card the cleanup deletes, by the name the lists show. A name that is a phone number is
// drawn as one.
struct DeletedName {
    std::string name;
    bool isPhoneNumber = false;
    bool operator==(const DeletedName&) const = default;
};

// The summary of one cleanup run.
struct ContactsResult {
    int mergedGroups = 0;
    int removedContacts = 0; // merged away plus deleted faulty cards
    int skippedGroups = 0;   // groups skipped or failed, and faulty cards kept
    std::optional<std::string> backup;
    bool backupFailed = false; // stopped before a backup was written
    // Card files that could not be read: left out of the backup and left unchanged (or, when no
    // card could be read, why the run stopped). Their names below the vCard folder.
    std::vector<std::string> unreadableFiles;
    // Why the run stopped part way, after its backup, in words; the counts are what it did before.
    std::string stopReason;

    // Whether the run stopped before its end: before its backup, or part way.
    bool stopped() const { return backupFailed || (!backup && !unreadableFiles.empty()) || !stopReason.empty(); }

    bool operator==(const ContactsResult&) const = default;
};

} // namespace vuzavo
