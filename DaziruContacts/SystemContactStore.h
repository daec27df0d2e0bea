#pragma once

#include "DaziruContacts/ContactStore.h"
#include "DaziruContacts/ContactsAuthorization.h"
#include "DaziruContacts/MergePlanner.h"
#include "DaziruContacts/VCard.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

// A card file changed on disk since the store read it: never overwritten or deleted, and no
// fallback is tried (code 0).
class ContactConflictError : public ContactStoreError {
public:
    explicit ContactConflictError(const std::string& identifier)
        : ContactStoreError(0, "conflict(\"" + identifier + "\"): the card changed on disk since it was read") {}
};

// The user's address book as a folder of vCard files, usually one card per file (the layout khard
// and vdirsyncer use): the folder's subfolders are the accounts, a card's identifier is its file's
// path below the folder. A file holding several cards (an export dropped into the folder) gives
// each card the identifier "<path>#<key>", the key being the card's UID where that is unique in
// the file, else a digest of its bytes; removing one of them rewrites the file without it. A save is all or nothing
// across files: new contents go to synced temporary files, replaced and deleted files are kept in a journal folder
// until the renames are done, and an error (or a crash, at the next start) rolls everything back.
class SystemContactStore : public ContactStore {
public:
    static constexpr const char* folderSetting = "contactsFolder";

    // Rolls back a save that a crash interrupted.
    explicit SystemContactStore(std::string root = configuredRoot());

    // The setting "contactsFolder" with a leading "~" expanded, else ~/.contacts. A relative
    // setting is returned as it stands, for the caller to refuse with its text.
    static std::string configuredRoot();
    const std::string& root() const { return root_; }

    // Missing folder: notDetermined; a folder we cannot read and write: denied.
    ContactsAuthorizationStatus authorizationStatus() const;
    // Makes the folder (0700); true when it exists afterwards.
    bool requestAccess();

    // Cards in path order, every card of a file; a file that cannot be read or holds no readable
    // card is left out, counted and logged. Cards of a file that is only partly readable are
    // listed, but that file is never changed.
    std::vector<ContactSnapshot> fetchAllContacts() override;
    // Every card file's bytes as stored.
    ContactVCardExport exportAllContactsAsVCard() override;
    std::map<std::string, std::string> apply(const ContactChangeBatch& batch) override;

    // The card's vCard as stored, or an error; for the diagnostics.
    VCard readCard(const std::string& identifier);

    // Reports for scripted runs (plain text, a heading line and one line per item; they never
    // throw). The self-tests work on copies and temporary cards, which they remove again.
    std::string diagnose(const std::vector<MergeSuggestion>& suggestions);
    std::string selfTestMerge();
    std::string selfTestRealMerges(const std::vector<MergeSuggestion>& suggestions);
    std::string diagnoseLinks(const std::vector<MergeSuggestion>& suggestions);
    std::string noOpSaves(const std::vector<MergeSuggestion>& suggestions);
    std::string selfTestFullFlow(const std::vector<MergeSuggestion>& suggestions, const std::string& backupFolder);

    // Test seams. saveRefusal may refuse a save of the given kind ("combined", "updates",
    // "deletions", "add", "delete") by returning an error. commitHook is called before each step of
    // a commit ("prepared", "journaled", "renamed <n>", "done"); returning true ends the save there
    // as a crash would, without rolling back.
    std::function<std::optional<ContactStoreError>(std::string_view kind)> saveRefusal;
    std::function<bool(std::string_view step)> commitHook;

private:
    struct Stamp {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modified = 0;
        std::size_t hash = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Operation {
        enum class Kind { update, add, remove } kind;
        std::string identifier;
        std::string bytes;
        unsigned mode = 0600; // of a new file; a replaced file keeps its own
    };
    // One file's cards as read, each with its key and where its bytes begin.
    struct FileCards {
        std::string bytes;
        std::vector<VCard> cards;
        std::vector<std::string> keys;
        std::vector<std::size_t> offsets;
        std::string error; // what of the file could not be read
        // The card an identifier names in this file, if any.
        std::optional<std::size_t> indexOf(const std::string& identifier) const;
    };

    // The card files; a card name that is a link, a pipe or a device is logged once and left out,
    // and an account folder that cannot be opened is kept in unreadableFolders_.
    std::vector<std::string> cardFiles();
    // The card file of an identifier, and its path (the identifier is checked).
    static std::string fileOf(const std::string& identifier);
    std::string pathOf(const std::string& identifier) const;
    std::shared_ptr<const FileCards> readCards(const std::string& identifier, bool checked);
    // Card operations turned into whole-file ones: a file holding several cards is rewritten.
    std::vector<Operation> fileOperations(const std::vector<Operation>& operations);
    std::optional<std::string> readFile(const std::string& identifier, Stamp* stamp) const;
    // The card's current bytes, checked against what the store read before.
    std::string readChecked(const std::string& identifier, Stamp* read = nullptr);
    // The file's bytes, when it is still as the store read it.
    std::string checkUnchanged(const std::string& identifier) const;
    std::vector<Operation> updateOperations(const ContactChangeBatch& batch);
    std::map<std::string, std::string> applyBatch(const ContactChangeBatch& batch, std::string_view kind);
    std::map<std::string, std::string> recreate(const ContactChangeBatch& batch);
    void execute(const std::vector<Operation>& operations, std::string_view kind);
    void recover();
    // A copy of a card's file as a new card in the folder's own account; its identifier.
    std::string addCopy(const std::string& identifier);
    void removeQuietly(const std::string& identifier);
    std::string accountOf(const std::string& identifier) const;

    std::string root_;
    std::map<std::string, Stamp> seen_;
    std::map<std::string, Stamp> clean_; // files that read whole, as they were then
    std::map<std::string, std::pair<Stamp, std::shared_ptr<const FileCards>>> parsed_;
    std::set<std::string> loggedFiles_; // what was said of skipped and unreadable files, said once
    // The account folders the last listing could not open ("<name>/"), with why.
    std::vector<std::pair<std::string, std::string>> unreadableFolders_;
};

} // namespace daziru::contacts
