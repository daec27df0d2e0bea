#pragma once

#include "DaziruContacts/ContactStore.h"
#include "DaziruContacts/ContactsAuthorization.h"
#include "DaziruContacts/IgnoreList.h"
#include "DaziruContacts/PhoneNumberNormalizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vuzavo {

struct ContactsHooks;

// The places and facts of the Contacts screen, chosen once when its model is made: the contacts
// fixture (DAZIRU_CONTACTS_FIXTURE: the invented address book in memory), or the vCard folder
// (the setting "contactsFolder", else ~/.contacts; `<fixture home>/.contacts` under DAZIRU_HOME).
struct ContactsEnvironment {
    bool fixture = false; // the contacts fixture
    // The vCard folder; empty in the contacts fixture.
    std::string folder;
    // Set when the folder setting names no usable folder (a relative path): nothing is read or
    // made, and the access screen says why.
    bool folderRefused = false;
    // Where backups go (not made here): "Documents/VuzavoVuzeraz Backups" below the home, or in
    // the contacts fixture without a fixture home "VuzavoVuzeraz Backups" in this process's
    // private temporary folder.
    std::function<std::string()> backupFolder;
    // The address book, made at the first read; safe to call from any thread.
    std::function<std::shared_ptr<daziru::contacts::ContactStore>()> makeStore;
    // The authorisation now. The fixture's comes from DAZIRU_CONTACTS_STATUS (authorized when
    // unset or unknown); the folder's: missing notDetermined (no address book found, and none is
    // made by looking), unreadable denied.
    std::function<daziru::contacts::ContactsAuthorizationStatus()> status;
    // The never-merge list: in memory for fixture runs (the contacts fixture or a fixture home),
    // else "DaziruContacts.ignoreList" in the user defaults.
    std::shared_ptr<daziru::contacts::IgnoreListStorage> storage;
    // "contactsLastBackup" in the user defaults; neither read nor written in fixture runs.
    std::function<std::optional<std::string>()> loadLastBackup;
    std::function<void(const std::string&)> storeLastBackup;
    // Austria in the contacts fixture, else the locale's region.
    daziru::contacts::PhoneNumberNormalizer normalizer = daziru::contacts::PhoneNumberNormalizer::forRegionCode("AT");

    static ContactsEnvironment make(const ContactsHooks& hooks);

    // One folder per process, made on first use with mkdtemp (0700) in $XDG_RUNTIME_DIR, else
    // $TMPDIR, else /tmp, so nobody else can plant or read what lies below it, and made again when
    // it has gone. Empty when it cannot be made.
    static std::string privateTemporaryFolder();
    // A new private folder (0700) named "<prefix>XXXXXX" inside `parent`; empty on failure.
    static std::string makePrivateFolder(const std::string& parent, const std::string& prefix);
};

} // namespace vuzavo
