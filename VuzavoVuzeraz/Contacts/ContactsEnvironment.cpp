#include "VuzavoVuzeraz/Contacts/ContactsEnvironment.h"

#include "DaziruContacts/SystemContactStore.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Contacts/ContactsHooks.h"
#include "VuzavoVuzeraz/Contacts/FixtureContactStore.h"
#include "VuzavoVuzeraz/Contacts/FixtureContacts.h"
#include "VuzavoVuzeraz/Contacts/FolderContactStore.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace vuzavo {

using daziru::contacts::ContactsAuthorizationStatus;
using daziru::contacts::IgnoreList;
using daziru::contacts::IgnoreListStorage;
using daziru::contacts::PhoneNumberNormalizer;
using daziru::contacts::PhoneRegion;
using daziru::contacts::SystemContactStore;

namespace {

constexpr const char* kLastBackupKey = "contactsLastBackup";

// The never-merge list of a fixture run: kept for the life of the process, never written.
class MemoryIgnoreListStorage final : public IgnoreListStorage {
public:
    IgnoreList load() const override {
        std::lock_guard lock(mutex_);
        return list_;
    }
    void save(const IgnoreList& list) override {
        std::lock_guard lock(mutex_);
        list_ = list;
    }

private:
    mutable std::mutex mutex_;
    IgnoreList list_;
};

// The address book of a folder setting that names no usable folder: every use fails, saying why.
class RefusedContactStore final : public daziru::contacts::ContactStore {
public:
    explicit RefusedContactStore(std::string folder) : folder_(std::move(folder)) {}
    std::vector<daziru::contacts::ContactSnapshot> fetchAllContacts() override { refuse(); }
    daziru::contacts::ContactVCardExport exportAllContactsAsVCard() override { refuse(); }
    std::map<std::string, std::string> apply(const daziru::contacts::ContactChangeBatch&) override { refuse(); }

private:
    [[noreturn]] void refuse() const {
        throw daziru::contacts::ContactStoreError(EINVAL, "the contacts folder \"" + folder_ + "\" is not a full path");
    }
    std::string folder_;
};

bool isFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string ContactsEnvironment::makePrivateFolder(const std::string& parent, const std::string& prefix) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

std::string ContactsEnvironment::privateTemporaryFolder() {
    // A temporary-files cleaner may take the folder away while the application runs (systemd's
    // after ten days): it is checked at every use and made anew when it is no longer ours alone.
    static std::mutex lock;
    static std::string folder;
    std::lock_guard guard(lock);
    struct stat info {};
    if (!folder.empty() && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700)
        return folder;
    folder.clear();
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        auto value = daziru::platform::envNonEmpty(variable);
        if (value && isFolder(*value)) {
            folder = makePrivateFolder(*value, "VuzavoVuzeraz-");
            return folder;
        }
    }
    folder = makePrivateFolder("/tmp", "VuzavoVuzeraz-");
    return folder;
}

ContactsEnvironment ContactsEnvironment::make(const ContactsHooks& hooks) {
    ContactsEnvironment environment;
    environment.fixture = hooks.fixture;
    const bool fixtureHome = Sandbox::isFixture();
    if (environment.fixture) {
        auto status = hooks.status;
        environment.status = [status] { return status; };
        environment.makeStore = [] { return std::make_shared<FixtureContactStore>(FixtureContacts::all()); };
    } else {
        // Under a fixture home the address book is the home's own folder, never the setting.
        std::string folder = fixtureHome ? Sandbox::homePath(".contacts") : SystemContactStore::configuredRoot();
        environment.folder = folder;
        // A relative folder would follow whatever folder the application was started in.
        if (folder.empty() || folder.front() != '/') {
            environment.folderRefused = true;
            daziru::platform::logLine("contacts", "the contacts folder \"" + folder + "\" is not a full path");
            environment.status = [] { return ContactsAuthorizationStatus::denied; };
            environment.makeStore = [folder] { return std::make_shared<RefusedContactStore>(folder); };
        } else {
            environment.status = [folder] { return SystemContactStore(folder).authorizationStatus(); };
        }
        if (!environment.folderRefused)
            environment.makeStore = [folder] {
                Sandbox::guardCreate(folder);
                return std::make_shared<FolderContactStore>(folder);
            };
        environment.normalizer = PhoneNumberNormalizer(PhoneRegion::current());
    }
    if (environment.fixture && !fixtureHome) {
        environment.backupFolder = [] {
            const std::string parent = privateTemporaryFolder();
            return (parent.empty() ? std::string("/nonexistent") : parent) + "/VuzavoVuzeraz Backups";
        };
    } else {
        std::string folder = Sandbox::homePath("Documents/VuzavoVuzeraz Backups");
        environment.backupFolder = [folder] { return folder; };
    }
    // A fixture run keeps its choices to itself: fixture identifiers must never reach the user's
    // own never-merge list, nor a fixture backup the user's last backup.
    if (environment.fixture || fixtureHome) {
        environment.storage = std::make_shared<MemoryIgnoreListStorage>();
        environment.loadLastBackup = [] { return std::nullopt; };
        environment.storeLastBackup = [](const std::string&) {};
    } else {
        environment.storage = std::make_shared<daziru::contacts::UserDefaultsIgnoreListStorage>();
        environment.loadLastBackup = [] { return daziru::platform::standardDefaults().stringValue(kLastBackupKey); };
        environment.storeLastBackup = [](const std::string& path) {
            daziru::platform::standardDefaults().setString(kLastBackupKey, path);
        };
    }
    return environment;
}

} // namespace vuzavo
