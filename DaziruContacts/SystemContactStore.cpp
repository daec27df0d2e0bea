/*
 * Keeps an address book as a folder of ".vcf" files, with one level of account folders below it,
 * and offers reading, a full export and batched changes. Reading records a stamp of each file that
 * yields cards, and a save refuses a file that no longer fits its stamp. apply turns a batch into
 * operations on cards, fileOperations joins them into whole-file operations, and execute commits
 * those through a journal. The constructor runs recover first, so that what an interrupted save
 * left behind is dealt with before the book is used.
 */
#include "DaziruContacts/SystemContactStore.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruContacts/ReportText.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>

namespace daziru::contacts {

using nlohmann::json;

namespace {

// In the order of the enumerators, as both conversions below rely on this one table.
constexpr std::array<std::string_view, 5> kStatusNames = {"notDetermined", "restricted", "denied", "authorized",
                                                          "limited"};

// The leading dot keeps the journal out of the account folders that entriesOf lists, and pathOf
// refuses it as a folder name.
constexpr const char* kJournal = ".daziru-journal";
// 128 MiB, handed to readOutsideFile as the limit for one card file or manifest.
constexpr std::size_t kMaximumCardFile = std::size_t(128) << 20;

// A crash made by the commit hook: nothing is rolled back, and nothing else is tried.
struct SimulatedCrash {};
// Callers see an ordinary store error. applyBatch has to catch this type before its base class, or
// an interrupted save would start the two-step fallback while its journal is still in place.
class SaveInterrupted : public ContactStoreError {
public:
    SaveInterrupted() : ContactStoreError(EINTR, "the save was interrupted") {}
};

ContactStoreError systemError(const std::string& what, int error) {
    return ContactStoreError(error, what + ": " + platform::errnoText(error));
}

// The suffix is compared in lower case only, so "a.VCF" is no card file. The length check refuses
// a bare ".vcf", and the dot check refuses hidden names.
bool isCardName(const std::string& name) {
    return name.size() > 4 && name.front() != '.' && name.compare(name.size() - 4, 4, ".vcf") == 0;
}

// The folder's card files (or account folders); card names that are no regular file (a link, a
// pipe, a device) go to `skipped` with what they are.
// A folder that cannot be opened sets `openError` to why (errno).
std::vector<std::string> entriesOf(const std::string& folder, bool folders,
                                   std::vector<std::pair<std::string, std::string>>* skipped = nullptr,
                                   int* openError = nullptr) {
    std::vector<std::string> names;
    // Cleared first, so that a failed open which sets no errno is reported as EIO and not with the
    // number of some earlier error.
    errno = 0;
    DIR* dir = platform::openFolderLeavingAccessTime(folder);
    if (!dir) {
        if (openError) *openError = errno ? errno : EIO;
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Leaves out "." and ".." as well as the journal and the temporary files of a save, whose
        // names begin with a dot.
        if (name.empty() || name.front() == '.') continue;
        struct stat info {};
        // Looks at the entry itself and does not follow a link, so a link to a card file or a
        // folder is not taken for one. An entry that vanished since it was listed is passed over.
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (folders ? S_ISDIR(info.st_mode) : (S_ISREG(info.st_mode) && isCardName(name))) {
            names.push_back(name);
        } else if (!folders && skipped && isCardName(name) && !S_ISDIR(info.st_mode)) {
            skipped->emplace_back(name, S_ISLNK(info.st_mode)    ? "a link"
                                        : S_ISFIFO(info.st_mode) ? "a pipe"
                                                                 : "not a regular file");
        }
    }
    ::closedir(dir);
    // readdir promises no order; sorting keeps the order of cards the same from one read to the
    // next.
    std::sort(names.begin(), names.end());
    return names;
}

// write may take only part of the data, so the loop goes on with what is left. A signal is no
// failure, but a result of zero is, as the loop might otherwise never end.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t wrote = ::write(fd, data.data(), data.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data.remove_prefix(std::size_t(wrote));
    }
    return true;
}

// Returns only once fsync has succeeded, so execute can rely on the manifest and the new card
// texts being stored before it takes the next step. On failure it throws and may leave a partly
// written file behind.
void writeSynced(const std::string& path, std::string_view data, unsigned mode = 0600) {
    // Never blocks on a pipe planted at the path, and writes nothing but a regular file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) throw systemError("cannot write " + path, errno);
    struct stat info {};
    // The file is emptied here and not by an open flag, so that something other than a regular
    // file is turned away before it is changed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
        int error = errno ? errno : EINVAL;
        ::close(fd);
        // For anything but a regular file errno says nothing useful, since the calls themselves
        // may have succeeded. EINVAL stands in for it.
        throw systemError("cannot write " + path, S_ISREG(info.st_mode) ? error : EINVAL);
    }
    // Set after the open, so the umask does not narrow a mode the user chose for the card.
    bool ok = (mode == 0600 || ::fchmod(fd, mode_t(mode & 07777)) == 0) && writeAll(fd, data) && ::fsync(fd) == 0;
    // Kept before close, which may set errno itself.
    int error = errno;
    ::close(fd);
    if (!ok) throw systemError("cannot write " + path, error);
}

// A card file's bytes with the status of what was opened; errno tells why when there are none.
std::optional<std::string> readRegular(const std::string& path, struct stat* info) {
    auto bytes = platform::readOutsideFile(path, *info, std::int64_t(kMaximumCardFile));
    if (!bytes) {
        errno = bytes.error();
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::string absoluteFolder(const std::string& root) {
    std::string path = platform::withoutTrailingSlashes(root);
    if (!path.empty() && path.front() != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here)) path = std::string(here) + "/" + path;
    }
    path = platform::lexicallyNormal(path);
    // A folder that does not exist yet has no real path, so its normalised name is used and
    // requestAccess can make it later.
    if (auto real = platform::realPath(path)) return *real;
    return path;
}

// Syncing a folder stores the names in it, such as new links and renames, which syncing the files
// does not cover. It is a best effort: a folder that cannot be opened is left as it is.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool endsWithCardSuffix(std::string_view text) { return text.size() > 4 && text.substr(text.size() - 4) == ".vcf"; }

// A UID that can stand in an identifier: plain characters, and never mistaken for a file name.
bool usableKey(std::string_view uid) {
    // A UID ending in ".vcf" would make fileOf take the whole identifier for a file name, and one
    // beginning with "~" could be mistaken for a digest key. The characters allowed below leave
    // out "#" and "/", which separate the parts of an identifier.
    if (uid.empty() || uid.size() > 200 || endsWithCardSuffix(uid) || uid.front() == '~') return false;
    return std::all_of(uid.begin(), uid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-' || c == '@' || c == ':' || c == '+' || c == '=';
    });
}

// FNV-1a: the same value in every process.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// What a journal records of a file's bytes, to know it again.
std::string digestOf(std::string_view bytes) {
    // The length goes in front, so contents of different length stay apart even when their hashes
    // agree.
    return std::to_string(bytes.size()) + ":" + std::to_string(fnv1a(bytes));
}

// Writes the 64-bit hash as sixteen hex digits, highest first: shift runs from 60 down to 0 in
// steps of 4. The "~" marks the key as a digest, because usableKey refuses UIDs that begin with
// it.
std::string digestKey(std::string_view bytes) {
    std::uint64_t hash = fnv1a(bytes);
    static const char* hex = "0123456789abcdef";
    std::string key = "~";
    for (int shift = 60; shift >= 0; shift -= 4) key += hex[(hash >> shift) & 15];
    return key;
}

// The key of each card of one file: its UID where that is usable and unique in the file, else a
// digest of its bytes ("-2", "-3" for repeated copies).
std::vector<std::string> cardKeys(const std::vector<VCard>& cards) {
    // Uniqueness can be judged only after all cards were counted, hence two passes. Of two cards
    // with the same UID neither keeps it; both get a digest key.
    std::map<std::string, int> uids;
    for (const VCard& card : cards)
        if (const VCardProperty* uid = card.first("UID")) ++uids[uid->text()];
    std::vector<std::string> keys;
    std::map<std::string, int> seen;
    for (const VCard& card : cards) {
        const VCardProperty* uid = card.first("UID");
        std::string key = uid && usableKey(uid->text()) && uids[uid->text()] == 1 ? uid->text() : digestKey(card.raw);
        // Cards with identical bytes share a digest, so the second copy gets "-2" and the third
        // "-3", in file order. A digest key changes whenever its card is edited, which is why
        // applyBatch reports new identifiers.
        int repeat = ++seen[key];
        keys.push_back(repeat == 1 ? key : key + "-" + std::to_string(repeat));
    }
    return keys;
}

// How many cards a file's text begins (lines "BEGIN:VCARD" in any letter case).
std::int64_t cardsBegun(std::string_view bytes) {
    std::int64_t count = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Only the first eleven characters are compared, so the carriage return before a line feed
        // does not get in the way.
        if (line.size() >= 11 && text::asciiUppercased(line.substr(0, 11)) == "BEGIN:VCARD") ++count;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return count;
}

// 32 random hex digits in groups of 8, 4, 4, 4 and 12. Nothing is checked here against existing
// files: the add step in execute fails if the name is taken.
std::string newCardName() {
    static thread_local std::mt19937_64 random(std::random_device{}());
    static const char* hex = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) name += '-';
        name += hex[random() % 16];
    }
    return name + ".vcf";
}

} // namespace

std::string_view rawValue(ContactsAuthorizationStatus status) { return platform::enumName(kStatusNames, status); }
std::optional<ContactsAuthorizationStatus> contactsAuthorizationStatusFromRawValue(std::string_view text) {
    return platform::enumFromName<ContactsAuthorizationStatus>(kStatusNames, text);
}
bool allowsReading(ContactsAuthorizationStatus status) {
    return status == ContactsAuthorizationStatus::authorized || status == ContactsAuthorizationStatus::limited;
}

std::string SystemContactStore::configuredRoot() {
    std::string home = platform::userHomeFolder();
    // A home folder of "/" is emptied, so that appending "/.contacts" does not give two slashes.
    if (home == "/") home.clear();
    if (auto folder = platform::standardDefaults().stringValue(folderSetting); folder && !folder->empty()) {
        // "~" alone is the home folder, and "~/Cards" keeps its slash when the tilde is cut off. A
        // form such as "~name" is not expanded and is returned as it stands.
        if (*folder == "~") return home.empty() ? "/" : home;
        if (folder->rfind("~/", 0) == 0) return home + folder->substr(1);
        return *folder; // a relative path stays one: the caller refuses it
    }
    return home + "/.contacts";
}

// The folder is fixed as an absolute path with its links resolved when the store is made, so a
// change of the working folder or of a link cannot move it.
SystemContactStore::SystemContactStore(std::string root) : root_(absoluteFolder(root)) { recover(); }

ContactsAuthorizationStatus SystemContactStore::authorizationStatus() const {
    struct stat info {};
    // Only a missing folder counts as undecided, since requestAccess can still make it. Any other
    // failure, such as a parent folder that may not be searched, counts as denied.
    if (::stat(root_.c_str(), &info) != 0)
        return errno == ENOENT ? ContactsAuthorizationStatus::notDetermined : ContactsAuthorizationStatus::denied;
    // Saves make the journal and new files in this folder, so reading alone is not enough.
    if (!S_ISDIR(info.st_mode) || ::access(root_.c_str(), R_OK | W_OK | X_OK) != 0)
        return ContactsAuthorizationStatus::denied;
    return ContactsAuthorizationStatus::authorized;
}

bool SystemContactStore::requestAccess() {
    if (auto error = platform::makeFolders(root_, 0700))
        throw ContactStoreError(error.value(), "cannot make " + root_ + ": " + error.message());
    // Asked again after the folder was made: a folder that is there but cannot be read, written
    // and searched gives false, while a failure to make it throws.
    return authorizationStatus() == ContactsAuthorizationStatus::authorized;
}

// Gives "name.vcf" for files at the top and "folder/name.vcf" for those in an account folder. It
// also refills unreadableFolders_, so callers have to use that list before the next call.
std::vector<std::string> SystemContactStore::cardFiles() {
    std::vector<std::pair<std::string, std::string>> skipped;
    std::vector<std::string> identifiers = entriesOf(root_, false, &skipped);
    unreadableFolders_.clear();
    for (const std::string& folder : entriesOf(root_, true)) {
        std::vector<std::pair<std::string, std::string>> mine;
        int openError = 0;
        for (const std::string& name : entriesOf(root_ + "/" + folder, false, &mine, &openError))
            identifiers.push_back(folder + "/" + name);
        // Its cards are unknown: named with why, as a card file that cannot be read is.
        if (openError != 0) unreadableFolders_.emplace_back(folder + "/", platform::errnoText(openError));
        for (auto& [name, what] : mine) skipped.emplace_back(folder + "/" + name, what);
    }
    // The reason is part of the remembered text, so an entry is logged once for each reason and
    // not on each read of the book.
    for (const auto& [identifier, what] : skipped)
        if (loggedFiles_.insert(identifier + "\n" + what).second)
            platform::logLine("contacts", "skipped " + root_ + "/" + identifier + ": " + what);
    return identifiers;
}

// "a.vcf#key" gives "a.vcf". A file name may itself hold "#": "a#b.vcf" ends in ".vcf" and is
// returned whole, and "a#b.vcf#key" is cut at the last "#". Anything else comes back unchanged,
// for pathOf to refuse.
std::string SystemContactStore::fileOf(const std::string& identifier) {
    if (endsWithCardSuffix(identifier)) return identifier;
    std::size_t hash = identifier.rfind('#');
    if (hash != std::string::npos && endsWithCardSuffix(std::string_view(identifier).substr(0, hash)))
        return identifier.substr(0, hash);
    return identifier;
}

std::optional<std::size_t> SystemContactStore::FileCards::indexOf(const std::string& identifier) const {
    std::string file = fileOf(identifier);
    if (file == identifier) {
        if (cards.size() == 1) return 0;
        return std::nullopt; // a bare file name names no single card of several
    }
    // The 1 skips the "#". A key that is no longer in the file gives nothing, which readCard
    // reports as a card not found.
    std::string key = identifier.substr(file.size() + 1);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i;
    return std::nullopt;
}

// Identifiers come from our own snapshots, but never leave the folder: one optional account
// folder and a card file name, nothing hidden and no "..".
std::string SystemContactStore::pathOf(const std::string& cardIdentifier) const {
    std::string identifier = fileOf(cardIdentifier);
    std::size_t slash = identifier.find('/');
    std::string folder = slash == std::string::npos ? std::string() : identifier.substr(0, slash);
    std::string name = slash == std::string::npos ? identifier : identifier.substr(slash + 1);
    // "../a.vcf" fails on its folder's leading dot, "/a.vcf" on its empty folder, and "a/b/c.vcf"
    // because the name after the first slash holds another one.
    bool valid = isCardName(name) && name.find('/') == std::string::npos &&
                 (slash == std::string::npos || (!folder.empty() && folder.front() != '.'));
    if (!valid) throw ContactNotFoundError(cardIdentifier);
    return root_ + "/" + identifier;
}

// The stamp is made of the opened file's status and a hash of the bytes read, so it describes this
// content even if the path is replaced meanwhile. The std::hash value is good only within this
// process, which is enough for stamps kept in memory; the journal uses digestOf instead.
std::optional<std::string> SystemContactStore::readFile(const std::string& identifier, Stamp* stamp) const {
    struct stat info {};
    auto bytes = readRegular(pathOf(identifier), &info);
    if (bytes && stamp) {
        *stamp = Stamp{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
                       std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       std::hash<std::string_view>{}(*bytes)};
    }
    return bytes;
}

std::vector<ContactSnapshot> SystemContactStore::fetchAllContacts() {
    if (authorizationStatus() != ContactsAuthorizationStatus::authorized)
        throw ContactStoreError(EACCES, "the address book " + root_ + " cannot be read");
    std::vector<ContactSnapshot> cards;
    // Every file that could not be read, or only in part, is named with why: once, as the book is
    // read again after every change.
    auto failed = [&](const std::string& identifier, const std::string& reason, bool inPart = false) {
        std::string line =
            std::string(inPart ? "could not read part of " : "could not read ") + pathOf(identifier) + ": " + reason;
        if (loggedFiles_.insert(line).second) platform::logLine("contacts", line);
    };
    std::vector<std::string> files = cardFiles();
    for (const auto& [folder, reason] : unreadableFolders_) {
        std::string line = "could not read the account folder " + root_ + "/" + folder + ": " + reason;
        if (loggedFiles_.insert(line).second) platform::logLine("contacts", line);
    }
    for (const std::string& identifier : files) {
        Stamp stamp;
        // Cleared so that the message below never shows an older error.
        errno = 0;
        auto bytes = readFile(identifier, &stamp);
        if (!bytes) {
            failed(identifier, platform::errnoText(errno ? errno : EIO));
            continue;
        }
        VCardReadResult read = readVCards(*bytes);
        if (read.cards.empty()) {
            failed(identifier, notVCardText(*bytes).value_or(read.error.empty() ? "no card in the file" : read.error));
        } else if (!read.error.empty()) {
            failed(identifier, read.error, true);
        }
        // clean_ remembers the state in which a file was parsed without an error, which lets the
        // export copy such a file without parsing it again.
        if (read.error.empty())
            clean_[identifier] = stamp;
        else
            clean_.erase(identifier);
        if (read.cards.empty()) continue;
        // Sets the state that a later save must still find. Reading the book again accepts changes
        // made in between, and a save based on the new snapshots then goes through.
        seen_[identifier] = stamp;
        // A file with one card is named by its path alone; the keys matter when there are several.
        // If a file loses or gains cards, the identifiers of those that stay can therefore change.
        std::vector<std::string> keys = cardKeys(read.cards);
        for (std::size_t i = 0; i < read.cards.size(); ++i)
            cards.push_back(ContactsFrameworkAdapter::snapshot(
                read.cards[i], read.cards.size() == 1 ? identifier : identifier + "#" + keys[i]));
    }
    return cards;
}

// Collects the whole book as one text together with a list of what had to be left out. It does not
// touch seen_, so an export never alters what a later save is checked against.
ContactVCardExport SystemContactStore::exportAllContactsAsVCard() {
    if (authorizationStatus() != ContactsAuthorizationStatus::authorized)
        throw ContactStoreError(EACCES, "the address book " + root_ + " cannot be read");
    ContactVCardExport result;
    std::vector<std::string> files = cardFiles();
    for (const auto& [folder, reason] : unreadableFolders_)
        result.unreadable.push_back({folder, root_ + "/" + folder, reason});
    for (const std::string& identifier : files) {
        Stamp stamp;
        errno = 0;
        auto bytes = readFile(identifier, &stamp);
        if (!bytes) {
            // Left out and named: such a file is never changed, so the backup need not hold it.
            result.unreadable.push_back({identifier, pathOf(identifier), platform::errnoText(errno ? errno : EIO)});
            continue;
        }
        if (bytes->empty()) continue;
        // The bytes go out as they are stored. A missing last line break is added, or the next
        // file's BEGIN line would run on from this one's END. The count is at least one, even when
        // no BEGIN line is found.
        auto asStored = [&] {
            result.data += *bytes;
            if (result.data.back() != '\n') result.data += "\r\n";
            result.contactCount += std::max<std::int64_t>(1, cardsBegun(*bytes));
        };
        auto clean = clean_.find(identifier);
        // The stamp includes the content hash, so equality means these are the bytes already
        // parsed without an error.
        if (clean != clean_.end() && clean->second == stamp) {
            asStored();
            continue;
        }
        VCardReadResult read = readVCards(*bytes);
        if (read.error.empty()) {
            clean_[identifier] = stamp;
            asStored();
        } else if (auto why = read.cards.empty() ? notVCardText(*bytes) : std::nullopt) {
            // Bytes that are no text (a card saved in UTF-16, say) would come out of any salvage
            // as a card of garbled lines: left out and named, as a file that cannot be read is.
            result.unreadable.push_back({identifier, pathOf(identifier), *why});
        } else {
            // Every card closes, so a card without its end cannot swallow the next file's.
            result.data += closedVCards(*bytes, result.contactCount);
        }
    }
    return result;
}

// Gives a copy that the caller may change. The read is checked, so this throws when the file
// differs from what was last seen; deletions call it for that check alone.
VCard SystemContactStore::readCard(const std::string& identifier) {
    auto read = readCards(identifier, true);
    const FileCards& file = *read;
    if (file.cards.empty()) throw ContactStoreError(EINVAL, identifier + " is no readable card: " + file.error);
    auto index = file.indexOf(identifier);
    if (!index) throw ContactNotFoundError(identifier);
    return file.cards[*index];
}

std::shared_ptr<const SystemContactStore::FileCards> SystemContactStore::readCards(const std::string& identifier,
                                                                                   bool checked) {
    // A file read before and unchanged since is not read and parsed again: a large export would
    // cost that for every card of it a run touches. The commit still compares every byte.
    std::string path = fileOf(identifier);
    auto cached = parsed_.find(path);
    if (cached != parsed_.end()) {
        struct stat info {};
        const Stamp& stamp = cached->second.first;
        auto known = seen_.find(path);
        // Compares what lstat tells, without opening the file; the content hash is not part of
        // this test. lstat also notices when a link has taken the file's place.
        bool same = ::lstat(pathOf(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                    std::uint64_t(info.st_dev) == stamp.device && std::uint64_t(info.st_ino) == stamp.inode &&
                    std::int64_t(info.st_size) == stamp.size &&
                    std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec == stamp.modified;
        // A checked read also needs the cached state to be the one in seen_. Otherwise the entry
        // is dropped and readChecked decides whether there is a conflict.
        if (same && (!checked || (known != seen_.end() && known->second == stamp))) return cached->second.second;
        parsed_.erase(cached);
    }
    // Shared ownership keeps the parsed file alive for its caller after the cache entry is erased
    // or the cache is cleared.
    auto made = std::make_shared<FileCards>();
    FileCards& file = *made;
    Stamp stamp;
    if (checked) {
        file.bytes = readChecked(identifier, &stamp);
    } else {
        auto bytes = readFile(identifier, &stamp);
        if (!bytes) throw ContactNotFoundError(identifier);
        file.bytes = std::move(*bytes);
    }
    VCardReadResult read = readVCards(file.bytes);
    file.cards = std::move(read.cards);
    file.error = std::move(read.error);
    file.keys = cardKeys(file.cards);
    // Each search starts where the card before it ended, so identical cards get their own places.
    // With two equal cards of 40 bytes at 0 and 42, the second search starts at 40 and finds 42.
    std::size_t at = 0;
    for (const VCard& card : file.cards) {
        std::size_t offset = file.bytes.find(card.raw, at);
        if (offset == std::string::npos) offset = at; // cannot happen: raw is a slice of the bytes
        file.offsets.push_back(offset);
        at = offset + card.raw.size();
    }
    parsed_[path] = {stamp, made};
    return made;
}

std::string SystemContactStore::readChecked(const std::string& identifier, Stamp* read) {
    std::string file = fileOf(identifier);
    Stamp stamp;
    auto bytes = readFile(file, &stamp);
    if (!bytes) throw ContactNotFoundError(identifier);
    auto known = seen_.find(file);
    // A file not seen before has nothing to conflict with; its present state becomes the one that
    // later steps compare with.
    if (known != seen_.end() && !(known->second == stamp)) throw ContactConflictError(identifier);
    seen_[file] = stamp;
    if (read) *read = stamp;
    return std::move(*bytes);
}

std::vector<SystemContactStore::Operation>
SystemContactStore::fileOperations(const std::vector<Operation>& operations) {
    // The map sorts by name, so the order in which files first occur is kept apart and the
    // operations follow it.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Operation*>> byFile;
    for (const Operation& operation : operations) {
        std::string file = fileOf(operation.identifier);
        if (!byFile.count(file)) order.push_back(file);
        byFile[file].push_back(&operation);
    }
    std::vector<Operation> result;
    for (const std::string& file : order) {
        const auto& mine = byFile[file];
        struct stat info {};
        // An update puts a new file in the old one's place, which would lose its permissions. They
        // are read here and travel with the operation; 0600 is for a file that is not there yet.
        unsigned mode = ::stat(pathOf(file).c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0600;
        // An addition is a whole new file with nothing to merge, so it goes through unread.
        if (mine.size() == 1 && mine.front()->identifier == file && mine.front()->kind == Operation::Kind::add) {
            result.push_back(*mine.front());
            continue;
        }
        auto read = readCards(file, true);
        const FileCards& cards = *read;
        // The refusal covers deletions too: taking out the last readable card removes the file,
        // and the part that could not be read would go with it.
        if (!cards.error.empty())
            throw ContactStoreError(EINVAL, pathOf(file) + " is left unchanged: part of it is no readable card (" +
                                                cards.error + ")");
        std::vector<const Operation*> perCard(cards.cards.size(), nullptr);
        for (const Operation* operation : mine) {
            auto index = operation->kind == Operation::Kind::add ? std::nullopt : cards.indexOf(operation->identifier);
            if (!index) throw ContactNotFoundError(operation->identifier);
            // If two operations name the same card, the later one holds. applyBatch lists
            // deletions after updates, so a card in both is removed.
            perCard[*index] = operation;
        }
        std::string bytes;
        std::size_t at = 0;
        bool anyLeft = false;
        for (std::size_t i = 0; i < cards.cards.size(); ++i) {
            // The bytes between cards are copied as they are. With cards of 40 bytes at 0 and 42,
            // removing the first leaves the two bytes between them and the second card, and cards
            // without an operation keep their exact text.
            bytes.append(cards.bytes, at, cards.offsets[i] - at);
            at = cards.offsets[i] + cards.cards[i].raw.size();
            if (!perCard[i]) {
                bytes += cards.cards[i].raw;
                anyLeft = true;
            } else if (perCard[i]->kind == Operation::Kind::update) {
                bytes += perCard[i]->bytes;
                anyLeft = true;
            }
        }
        bytes.append(cards.bytes, at, std::string::npos);
        // A file whose last card goes is removed rather than left behind empty.
        if (anyLeft)
            result.push_back({Operation::Kind::update, file, std::move(bytes), mode});
        else
            result.push_back({Operation::Kind::remove, file, {}, mode});
    }
    return result;
}

// Reads the file anew and compares its full stamp, hash included. execute calls this right before
// it links the original into the journal, so edits made since the cards were parsed are noticed. A
// file that was never seen counts as a conflict.
std::string SystemContactStore::checkUnchanged(const std::string& identifier) const {
    Stamp stamp;
    auto bytes = readFile(identifier, &stamp);
    auto known = seen_.find(fileOf(identifier));
    if (!bytes || known == seen_.end() || !(known->second == stamp)) throw ContactConflictError(identifier);
    return std::move(*bytes);
}

std::vector<SystemContactStore::Operation> SystemContactStore::updateOperations(const ContactChangeBatch& batch) {
    std::vector<Operation> operations;
    for (const ContactUpdate& update : batch.updates) {
        const std::string& identifier = update.contact.identifier;
        // Works on a copy, so the parsed file in the cache still matches the bytes on disk.
        VCard card = readCard(identifier);
        ContactsFrameworkAdapter::apply(update.contact, card);
        if (update.imageSourceIdentifier && *update.imageSourceIdentifier != identifier) {
            VCard source = readCard(*update.imageSourceIdentifier);
            // A source without a picture leaves the card's own.
            if (const VCardProperty* photo = source.first("PHOTO")) {
                // The old picture goes first, so that the card does not end up with two.
                std::erase_if(card.properties, [](const VCardProperty& p) { return p.name == "PHOTO"; });
                card.properties.push_back(*photo);
                card.changed = true;
            }
        }
        // What the absorbed cards hold beyond the snapshot (notes, categories, own fields) goes
        // to the survivor when it lacks it.
        for (const std::string& absorbed : update.absorbedIdentifiers) {
            VCard other = readCard(absorbed);
            for (const VCardProperty& property : other.properties) {
                // Snapshot properties are left to the snapshot applied above. UID, PRODID and REV
                // describe the absorbed card itself and would be wrong on the survivor.
                if (ContactsFrameworkAdapter::isSnapshotProperty(property.name) || property.name == "UID" ||
                    property.name == "PRODID" || property.name == "REV")
                    continue;
                // Compared by name and value, without parameters. Copies added from earlier
                // absorbed cards are in the list too, so a note that two of them share is added
                // once.
                bool present =
                    std::any_of(card.properties.begin(), card.properties.end(), [&](const VCardProperty& mine) {
                        return mine.name == property.name && mine.value == property.value;
                    });
                if (present) continue;
                VCardProperty copy = property;
                // A group label ties lines of one card together. Kept here, it could join the
                // property to an unrelated group of the survivor with the same label.
                copy.group.clear();
                copy.raw.clear();
                card.properties.push_back(std::move(copy));
                card.changed = true;
            }
        }
        // A card that nothing changed gives no operation and its file is not rewritten. recreate
        // allows for the empty result.
        if (card.changed) operations.push_back({Operation::Kind::update, identifier, card.serialized()});
    }
    return operations;
}

std::map<std::string, std::string> SystemContactStore::apply(const ContactChangeBatch& batch) {
    std::string_view kind = batch.updates.empty() ? "deletions" : batch.deletions.empty() ? "updates" : "combined";
    // The parsed files serve one save; a large export's cards are not kept beyond it.
    struct Forget {
        decltype(parsed_)& parsed;
        // Runs on a throw as well, so no parsed file outlives a failed save.
        ~Forget() { parsed.clear(); }
    } forget{parsed_};
    return applyBatch(batch, kind);
}

// Saves updates and deletions as one commit and falls back to smaller steps when that fails. The
// result maps old identifiers to new ones, for updated cards whose identifier changed.
std::map<std::string, std::string> SystemContactStore::applyBatch(const ContactChangeBatch& batch,
                                                                  std::string_view kind) {
    std::vector<Operation> operations = updateOperations(batch);
    for (const std::string& identifier : batch.deletions) {
        // The card itself is not needed; the call throws when it is gone or was changed since it
        // was last seen.
        readCard(identifier);
        operations.push_back({Operation::Kind::remove, identifier, {}});
    }
    try {
        execute(operations, kind);
        // A card of a file holding several may live under a new identifier now: its digest
        // changed, or it is the file's last card.
        std::map<std::string, std::string> renamed;
        for (const Operation& operation : operations) {
            std::string file = fileOf(operation.identifier);
            // Only cards addressed by a key can be renamed by an update. One that owns its file
            // keeps the file's path.
            if (operation.kind != Operation::Kind::update || file == operation.identifier) continue;
            // Unchecked, as this reads the state that execute has just written.
            auto read = readCards(file, false);
            const FileCards& now = *read;
            for (std::size_t i = 0; i < now.cards.size(); ++i) {
                if (now.cards[i].raw != operation.bytes) continue;
                // If an update and a deletion leave one card of two, the survivor's identifier
                // shrinks from "file.vcf#key" to "file.vcf".
                std::string identifier = now.cards.size() == 1 ? file : file + "#" + now.keys[i];
                if (identifier != operation.identifier) renamed[operation.identifier] = identifier;
                break;
            }
        }
        return renamed;
    } catch (const ContactConflictError&) {
        throw; // final: a card someone else changed is never written over
    } catch (const ContactNotFoundError&) {
        throw;
    } catch (const SaveInterrupted&) {
        throw;
    } catch (const ContactStoreError& combined) {
        // Splitting makes sense only when there are both updates and deletions, and allOrNothing
        // forbids it because a half could stay saved. The calls below pass one kind each, so they
        // end here and cannot split again.
        if (batch.updates.empty() || batch.deletions.empty() || batch.allOrNothing) throw;
        platform::logLine("contacts",
                          "combined save failed (" + std::to_string(combined.code()) + "), saving in two steps");
        std::map<std::string, std::string> renamed;
        try {
            renamed = applyBatch(ContactChangeBatch{batch.updates, {}}, "updates");
        } catch (const ContactConflictError&) {
            throw;
        } catch (const SaveInterrupted&) {
            throw;
        } catch (const ContactStoreError& updates) {
            platform::logLine("contacts",
                              "update refused (" + std::to_string(updates.code()) + "), recreating the merged card");
            return recreate(batch);
        }
        // The deletions come after the updates have been saved, so the merged data is on disk
        // before the absorbed cards go. If this throws, the updates stay.
        applyBatch(ContactChangeBatch{{}, batch.deletions}, "deletions");
        return renamed;
    }
}

// Last resort when an existing card cannot be updated: its merged text is saved as a new file,
// then the old card and the batch's deletions are removed. These are two commits, so a failure of
// the second is undone by removing the new files.
std::map<std::string, std::string> SystemContactStore::recreate(const ContactChangeBatch& batch) {
    std::vector<Operation> additions;
    std::map<std::string, std::string> renamed;
    for (const ContactUpdate& update : batch.updates) {
        const std::string& identifier = update.contact.identifier;
        // The new card starts as the survivor's whole card, so nothing the snapshot lacks is lost.
        ContactChangeBatch one{{update}, {}};
        auto operations = updateOperations(one);
        // No operation means the merge changed nothing, and the card as it stands is what gets
        // copied.
        std::string bytes = operations.empty() ? readCard(identifier).serialized() : operations.front().bytes;
        std::size_t slash = identifier.find('/');
        // The new file goes into the same account folder: "work/a.vcf#key" gives "work/". A card
        // at the top level gives an empty prefix.
        std::string account = slash == std::string::npos ? std::string() : identifier.substr(0, slash + 1);
        std::string newIdentifier = account + newCardName();
        struct stat info {};
        unsigned mode = ::stat(pathOf(identifier).c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0600;
        additions.push_back({Operation::Kind::add, newIdentifier, std::move(bytes), mode});
        renamed[identifier] = newIdentifier;
    }
    // Added before anything is removed, so a stop between the two commits leaves a duplicate and
    // not a lost card.
    execute(additions, "add");
    for (const auto& addition : additions) {
        Stamp stamp;
        if (readFile(addition.identifier, &stamp)) seen_[addition.identifier] = stamp;
    }
    std::vector<Operation> removals;
    try {
        for (const ContactUpdate& update : batch.updates) {
            readCard(update.contact.identifier);
            removals.push_back({Operation::Kind::remove, update.contact.identifier, {}});
        }
        for (const std::string& identifier : batch.deletions) {
            readCard(identifier);
            removals.push_back({Operation::Kind::remove, identifier, {}});
        }
        execute(removals, "delete");
    } catch (const ContactStoreError& error) {
        std::vector<Operation> undo;
        for (const auto& addition : additions) undo.push_back({Operation::Kind::remove, addition.identifier, {}});
        try {
            execute(undo, "undo");
        } catch (const std::exception&) {}
        platform::logLine("contacts",
                          "deleting old cards failed (" + std::to_string(error.code()) + "), new card removed again");
        // The inner handler has ended by now, so this passes on the error of the deletion and not
        // one from the undo.
        throw;
    }
    std::vector<std::string> added;
    for (const auto& addition : additions) added.push_back(addition.identifier);
    platform::logLine("contacts", "recreated " + report::quotedList(added) + ", removed old cards");
    return renamed;
}

// The journal: a manifest naming every target with its temporary file and its saved original.
void SystemContactStore::execute(const std::vector<Operation>& cardOperations, std::string_view kind) {
    // Asked before anything is read or written, and also for a batch without operations.
    if (saveRefusal)
        if (auto refusal = saveRefusal(kind)) throw *refusal;
    if (cardOperations.empty()) return;
    // Joined before the journal is made: a conflict or an unreadable file found here throws with
    // nothing to roll back.
    const std::vector<Operation> operations = fileOperations(cardOperations);
    auto hook = [&](std::string_view step) {
        if (commitHook && commitHook(step)) throw SimulatedCrash{};
    };
    std::string journal = root_ + "/" + kJournal;
    // mkdir fails when a journal is already there, so a save never writes into the journal of
    // another one.
    if (::mkdir(journal.c_str(), 0700) != 0) throw systemError("cannot make " + journal, errno);

    json manifest = {{"state", "prepared"}, {"operations", json::array()}};
    std::vector<std::string> temporaries(operations.size()), saved(operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
        std::string target = pathOf(operations[i].identifier);
        std::string name = target.substr(target.rfind('/') + 1);
        // Lies next to its target, so the rename stays within one file system and replaces the
        // card in a single step. "a.vcf" gets ".a.vcf.daziru-new", which the leading dot keeps out
        // of the card list.
        if (operations[i].kind != Operation::Kind::remove)
            temporaries[i] = folderOf(target) + "/." + name + ".daziru-new";
        // The index serves as the name, so cards with the same file name in different account
        // folders do not collide in the journal.
        if (operations[i].kind != Operation::Kind::add) saved[i] = journal + "/" + std::to_string(i);
        // What each target holds before and after, so that a journal left behind is rolled back
        // only over the cards it wrote, never over later edits.
        json entry = {{"kind", int(operations[i].kind)}, {"saved", saved[i]}};
        jsonfields::putName(entry, "target", target);
        jsonfields::putName(entry, "temporary", temporaries[i]);
        if (operations[i].kind != Operation::Kind::remove) entry["written"] = digestOf(operations[i].bytes);
        manifest["operations"].push_back(std::move(entry));
    }
    auto writeManifest = [&]() { writeSynced(journal + "/manifest.json", manifest.dump()); };

    std::size_t done = 0;
    try {
        // Written before the temporary files exist, so that recover knows their names if the save
        // stops while they are being made.
        writeManifest();
        for (std::size_t i = 0; i < operations.size(); ++i)
            if (!temporaries[i].empty()) writeSynced(temporaries[i], operations[i].bytes, operations[i].mode);
        hook("prepared");
        for (std::size_t i = 0; i < operations.size(); ++i) {
            if (saved[i].empty()) continue;
            // The digest is taken from the very bytes that were compared with the stamp, and
            // recover later uses it to recognise an untouched target.
            manifest["operations"][i]["original"] = digestOf(checkUnchanged(operations[i].identifier));
            // A hard link gives the original a second name without copying it. The rename or
            // unlink below takes away only the first name, so the content stays in the journal.
            if (::link(pathOf(operations[i].identifier).c_str(), saved[i].c_str()) != 0)
                throw systemError("cannot keep " + operations[i].identifier + " in the journal", errno);
        }
        // The saved originals must be stored before the manifest says "committing", because from
        // that state on recover counts on them.
        syncFolder(journal);
        manifest["state"] = "committing";
        writeManifest();
        hook("journaled");
        // Up to here no card has been touched. From here on a failure leaves some targets changed,
        // and recover puts them back.
        for (; done < operations.size(); ++done) {
            hook("renamed " + std::to_string(done));
            const Operation& operation = operations[done];
            std::string target = pathOf(operation.identifier);
            int result = 0;
            switch (operation.kind) {
            case Operation::Kind::update:
                // Anyone reading the path finds either the old card or the new one, never a part
                // of it.
                result = ::rename(temporaries[done].c_str(), target.c_str());
                break;
            case Operation::Kind::add:
                // link fails when the name is taken, where rename would replace the file there.
                // For a moment the file has both names, by which recover can tell that the target
                // is its own.
                result = ::link(temporaries[done].c_str(), target.c_str());
                if (result == 0) ::unlink(temporaries[done].c_str());
                break;
            case Operation::Kind::remove:
                result = ::unlink(target.c_str());
                break;
            }
            if (result != 0) throw systemError("cannot save " + operation.identifier, errno);
        }
        std::set<std::string> folders;
        for (const auto& operation : operations) folders.insert(folderOf(pathOf(operation.identifier)));
        for (const auto& folder : folders) syncFolder(folder);
        hook("done");
        // Tells recover that the cards are complete: a journal left in this state is cleared away
        // without rolling back.
        manifest["state"] = "done";
        writeManifest();
    } catch (const SimulatedCrash&) {
        // Leaves the journal and the temporary files where they are, as a real crash would, for
        // the next recover to deal with.
        throw SaveInterrupted();
    } catch (...) {
        // Goes by the manifest on disk: before "committing" it removes just the temporary files
        // and the journal, afterwards it restores the originals too. The caller then gets the
        // error that stopped the save.
        recover();
        throw;
    }
    // The cards are saved by now, so a journal that cannot be removed is logged and not thrown.
    if (auto error = platform::removeTree(journal))
        platform::logLine("contacts", "cannot remove the journal " + journal + ": " + error.message());
    syncFolder(root_);
    // Takes over the new state of each written file, or the next save would treat our own change
    // as someone else's. The operations are per file here, so their identifiers are the keys of
    // seen_.
    for (const auto& operation : operations) {
        if (operation.kind == Operation::Kind::remove) {
            seen_.erase(operation.identifier);
            continue;
        }
        Stamp stamp;
        if (readFile(operation.identifier, &stamp)) seen_[operation.identifier] = stamp;
    }
}

// Puts back what an interrupted save changed, from its journal.
void SystemContactStore::recover() {
    std::string journal = root_ + "/" + kJournal;
    struct stat info {};
    // A link under the journal's name is not followed and is left alone.
    if (::lstat(journal.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    struct stat manifestInfo {};
    // Told not to throw, since the constructor calls this: a missing or broken manifest becomes a
    // value that is no object, and the block below is skipped.
    json manifest = json::parse(readRegular(journal + "/manifest.json", &manifestInfo).value_or(""), nullptr, false);
    // Only paths inside our own folder are touched.
    auto inside = [&](const std::string& path) {
        // The slash after the root matters: without it "/book2/a.vcf" would count as inside
        // "/book".
        return path.rfind(root_ + "/", 0) == 0 && path.find("/../") == std::string::npos;
    };
    // Whether every target still holds what the save left there (or had before it): else the
    // cards were edited since, and rolling back would undo those edits.
    auto asLeft = [&](const json& operations) {
        for (const json& operation : operations) {
            if (!operation.is_object()) continue;
            std::string target = jsonfields::storedName(operation, "target").value_or("");
            if (!inside(target)) continue;
            int kind = operation.value("kind", -1);
            struct stat info {};
            errno = 0;
            auto bytes = readRegular(target, &info);
            // readRegular leaves its reason in errno, so a file that is gone can be told from one
            // that cannot be read. The latter counts as unknown and stops the rollback.
            bool absent = !bytes && errno == ENOENT;
            std::string now = bytes ? digestOf(*bytes) : std::string();
            std::string written = operation.value("written", ""), original = operation.value("original", "");
            // "written" fits a target already replaced, "original" one not reached yet. A missing
            // target fits an addition not made or a removal already done, but not an update, whose
            // rename never leaves the name empty.
            bool known = (!now.empty() && (now == written || now == original)) ||
                         (absent && kind != int(Operation::Kind::update));
            // One unknown target is enough to leave them all, as restoring only some would mix two
            // states of the book.
            if (!known) return false;
        }
        return true;
    };
    if (manifest.is_object() && manifest.contains("operations") && manifest["operations"].is_array()) {
        std::string state = manifest.value("state", "");
        bool committing = state == "committing";
        if (committing && !asLeft(manifest["operations"])) {
            // Only the rollback is called off; the loop below still clears away the temporary
            // files.
            committing = false;
            platform::logLine("contacts", "an unfinished save was not rolled back: its cards were changed since");
        }
        for (const json& operation : manifest["operations"]) {
            if (!operation.is_object()) continue;
            std::string target = jsonfields::storedName(operation, "target").value_or("");
            std::string temporary = jsonfields::storedName(operation, "temporary").value_or("");
            std::string saved = jsonfields::storedName(operation, "saved").value_or("");
            int kind = operation.value("kind", -1);
            if (!inside(target)) continue;
            // This has to come before the temporary file is removed below, because the comparison
            // needs both names.
            if (committing && kind == int(Operation::Kind::add) && inside(temporary)) {
                struct stat made {
                }, temp{};
                bool targetExists = ::lstat(target.c_str(), &made) == 0;
                bool tempExists = ::lstat(temporary.c_str(), &temp) == 0;
                // Ours when it is the temporary file's other name, or the temporary is gone after the link.
                if (targetExists && (!tempExists || (made.st_ino == temp.st_ino && made.st_dev == temp.st_dev)))
                    ::unlink(target.c_str());
            }
            if (committing && !saved.empty() && inside(saved)) {
                // A saved original that is gone was put back by an earlier run, so recovery can be
                // repeated after being interrupted.
                struct stat kept {};
                // Replaces a new card or fills the gap of a removed one. If the target was not
                // reached yet, both names belong to the same file and rename leaves them alone;
                // the saved name then goes with the journal.
                if (::lstat(saved.c_str(), &kept) == 0) ::rename(saved.c_str(), target.c_str());
            }
            if (!temporary.empty() && inside(temporary)) ::unlink(temporary.c_str());
        }
        syncFolder(root_);
    }
    // Comes last, as the saved originals are in it. Once it is gone, execute can make its journal
    // again.
    platform::removeTree(journal);
}

} // namespace daziru::contacts
