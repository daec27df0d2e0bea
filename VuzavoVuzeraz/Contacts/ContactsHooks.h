#pragma once

#include "DaziruContacts/ContactsAuthorization.h"
#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"

#include <optional>
#include <string>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_CONTACTS_ launch hooks, parsed once when the frame makes the model. A value that is
// not understood is left out with one log line that names the variable.
struct ContactsHooks {
    // Read when the environment is chosen, and by the model itself.
    bool fixture = false; // DAZIRU_CONTACTS_FIXTURE: the invented address book in memory
    // DAZIRU_CONTACTS_STATUS: the contacts fixture's authorisation (authorized when left out).
    daziru::contacts::ContactsAuthorizationStatus status = daziru::contacts::ContactsAuthorizationStatus::authorized;
    std::optional<std::string> scroll;   // DAZIRU_CONTACTS_SCROLL: a card of the contacts fixture
    std::optional<std::string> diagnose; // DAZIRU_CONTACTS_DIAGNOSE: "flow", "noop", else the links
    bool selfTest = false;               // DAZIRU_CONTACTS_SELFTEST

    // The scripted run, played by the frame after every successful read.
    std::optional<ContactsTab> tab;    // DAZIRU_CONTACTS_TAB
    std::optional<std::string> name;   // DAZIRU_CONTACTS_NAME: the card whose name a merge keeps
    bool allIssues = false;            // DAZIRU_CONTACTS_ISSUES=all
    std::optional<std::string> never;  // DAZIRU_CONTACTS_NEVER: a card whose group is never merged
    std::optional<std::string> action; // DAZIRU_CONTACTS_ACTION: "run" confirms, anything else asks

    static ContactsHooks parse(const LaunchHooks& hooks);
    bool operator==(const ContactsHooks&) const = default;
};

} // namespace vuzavo
