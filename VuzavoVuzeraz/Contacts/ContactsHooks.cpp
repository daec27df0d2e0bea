/*
 * Reads the Contacts launch variables out of the general launch hooks into one plain value. Flags
 * and raw texts are taken over as they come, while status, tab and issues go through a converter
 * whose empty result leaves the default in place.
 */
#include "VuzavoVuzeraz/Contacts/ContactsHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

ContactsHooks ContactsHooks::parse(const LaunchHooks& hooks) {
    ContactsHooks parsed;
    parsed.fixture = hooks.flag("DAZIRU_CONTACTS_FIXTURE");
    // Unset or unknown text falls back to the member's own default, authorized.
    parsed.status = hooks
                        .parsed("DAZIRU_CONTACTS_STATUS",
                                [](const std::string& text) {
                                    return daziru::contacts::contactsAuthorizationStatusFromRawValue(text);
                                })
                        .value_or(parsed.status);
    parsed.scroll = hooks.value("DAZIRU_CONTACTS_SCROLL");
    parsed.diagnose = hooks.value("DAZIRU_CONTACTS_DIAGNOSE");
    parsed.selfTest = hooks.flag("DAZIRU_CONTACTS_SELFTEST");
    parsed.tab =
        hooks.parsed("DAZIRU_CONTACTS_TAB", [](const std::string& text) { return contactsTabFromRawValue(text); });
    parsed.name = hooks.value("DAZIRU_CONTACTS_NAME");
    // Just the exact text "all" counts; "ALL" or "1" yields no value and so false.
    parsed.allIssues = hooks
                           .parsed("DAZIRU_CONTACTS_ISSUES",
                                   [](const std::string& text) -> std::optional<bool> {
                                       if (text == "all") return true;
                                       return std::nullopt;
                                   })
                           .value_or(false);
    parsed.never = hooks.value("DAZIRU_CONTACTS_NEVER");
    parsed.action = hooks.value("DAZIRU_CONTACTS_ACTION");
    return parsed;
}

} // namespace vuzavo
