/*
 * Runs the contact store against real card files in a temporary folder and compares what is left
 * on disk. The usual path is to lay out files, let a store read them, plan a merge, turn it into a
 * change batch and apply it. Two hooks steer the failures: commitHook hears of the commit steps
 * and breaks the save off by returning true, while saveRefusal turns down a kind of save with an
 * error. A second store on the same folder plays the next start, which settles a journal left
 * behind. The last tests add the backup writer, the analyzer and the merge executor.
 */
#include "DaziruContacts/ContactCleanupAnalyzer.h"
#include "DaziruContacts/MergeExecutor.h"
#include "DaziruContacts/SystemContactStore.h"
#include "DaziruPlatform/Log.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>

using namespace daziru::contacts;
using daziru::platform::LogCapture;
using daziru::test::readFile;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Builds one vCard 3.0 with CRLF line ends; N puts the family name first, FN the given name. What
// is passed in more must end in CRLF itself, since END:VCARD follows directly.
std::string vcard(const std::string& family, const std::string& given, const std::string& more) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";" + given + ";;;\r\nFN:" + given + " " + family + "\r\n" +
           more + "END:VCARD\r\n";
}

// The text in UTF-16, little-endian with a byte-order mark or big-endian without.
std::string utf16(const std::string& ascii, bool littleEndian) {
    // The text must be ASCII, since it is widened byte by byte: "B" becomes 42 00 in little-endian
    // and 00 42 in big-endian.
    std::string bytes = littleEndian ? std::string("\xFF\xFE") : std::string();
    // The braces make a string of the two bytes listed; parentheses would read them as a count and
    // a fill character.
    for (char c : ascii) bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
}

// Bytes as random as a damaged file's, the same on every run.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 11;
    for (char& byte : bytes) {
        // A linear congruential step whose unsigned state wraps at 2^32. The byte comes from the
        // top eight bits because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Keyed by the path relative to the folder, hidden files included, so comparing two of these
    // maps also finds a leftover journal or an extra card. Modes and empty folders are not part of
    // it.
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
    return files;
}

// The folder most tests start from: two cards of one person in different spellings, an unrelated
// card, a card without END:VCARD, a hidden card and a file that is no card. root is initialized
// from tmp, so tmp must stay declared before it.
struct Book {
    TempDir tmp;
    fs::path root = tmp / "contacts";
    Book() {
        // The mobile number is written nationally here and with +43 in work/b.vcf; in the region
        // AT both mean +436641234567. Each of the two cards also holds something the other lacks:
        // the photo here, the e-mail address and the category there.
        tmp.writeFile("contacts/a.vcf", vcard("Brückl", "Oswin",
                                              "TEL;TYPE=cell:0664 1234567\r\nNOTE:Survivor note\r\n"
                                              "PHOTO;ENCODING=b:AAAA\r\n"));
        tmp.writeFile("contacts/work/b.vcf", vcard("Brueckl", "Oswin",
                                                   "TEL:+43 664 1234567\r\nEMAIL:o@example.org\r\n"
                                                   "NOTE:From b\r\nCATEGORIES:Work\r\n"));
        tmp.writeFile("contacts/c.vcf", vcard("Zell", "Ilse", "TEL:01 1111111\r\n"));
        tmp.writeFile("contacts/broken.vcf", "BEGIN:VCARD\r\nN:never ends\r\n");
        tmp.writeFile("contacts/.hidden.vcf", vcard("Hidden", "H", ""));
        tmp.writeFile("contacts/notes.txt", "not a card");
    }
    // Picks the two matching cards out of what the store reads and plans their merge. The
    // suggestion rests on the files as they are at this moment; a test that edits one of them
    // afterwards expects a conflict from apply.
    MergeSuggestion plan(SystemContactStore& store) {
        auto cards = store.fetchAllContacts();
        std::vector<ContactSnapshot> members;
        for (auto& card : cards)
            if (card.identifier == "a.vcf" || card.identifier == "work/b.vcf") members.push_back(card);
        return MergePlanner(PhoneNumberNormalizer::forRegionCode("AT")).suggestion("g", members);
    }
    // One update carries the merged card, the identifier its picture comes from and the cards it
    // absorbs. The absorbed identifiers appear a second time as the batch's own deletions.
    ContactChangeBatch batchOf(const MergeSuggestion& suggestion) {
        return ContactChangeBatch{
            {ContactUpdate{suggestion.merged, suggestion.imageSourceIdentifier, suggestion.removedIdentifiers}},
            suggestion.removedIdentifiers};
    }
};

} // namespace

TEST(SystemContactStore, ReadsAFolderOfCardFiles) {
    Book book;
    SystemContactStore store(book.root.string());
    EXPECT_EQ(store.authorizationStatus(), ContactsAuthorizationStatus::authorized);
    auto cards = store.fetchAllContacts();
    std::vector<std::string> ids;
    for (auto& card : cards) ids.push_back(card.identifier);
    // Identifiers are paths relative to the root, in sorted order; the hidden card and the .txt
    // file are not listed. Tests that index into the cards rely on this order.
    EXPECT_EQ(ids, (std::vector<std::string>{"a.vcf", "c.vcf", "work/b.vcf"})) << "an unreadable file is left out";
    // Base64 holds six bits a character, so the four characters AAAA give 24 bits, that is 3
    // bytes.
    EXPECT_EQ(cards[0].image->byteCount, 3);
    auto exported = store.exportAllContactsAsVCard();
    // The three readable cards and broken.vcf make four; the hidden card and notes.txt do not
    // count.
    EXPECT_EQ(exported.contactCount, 4) << "the unreadable file is kept in the export";
    EXPECT_NE(exported.data.find("N:never ends"), std::string::npos);
    EXPECT_NE(exported.data.find(readFile(book.root / "work/b.vcf")), std::string::npos) << "bytes as stored";

    // A folder that does not exist yet is undetermined, and reading it throws until requestAccess
    // has created it, open to its owner alone (mode 0700).
    SystemContactStore missing((book.tmp / "none").string());
    EXPECT_EQ(missing.authorizationStatus(), ContactsAuthorizationStatus::notDetermined);
    EXPECT_THROW(missing.fetchAllContacts(), ContactStoreError);
    EXPECT_TRUE(missing.requestAccess());
    EXPECT_EQ(fs::status(book.tmp / "none").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(missing.fetchAllContacts().empty());
    // Root passes over permission bits, so the denied state cannot be brought about this way and
    // is checked for other users only.
    if (::geteuid() != 0) {
        fs::permissions(book.tmp / "none", fs::perms::none);
        EXPECT_EQ(missing.authorizationStatus(), ContactsAuthorizationStatus::denied);
        fs::permissions(book.tmp / "none", fs::perms::owner_all);
    }
    EXPECT_EQ(contactsAuthorizationStatusFromRawValue("limited"), ContactsAuthorizationStatus::limited);
    EXPECT_TRUE(allowsReading(ContactsAuthorizationStatus::limited));
}

TEST(SystemContactStore, MergesIntoTheSurvivorWithoutLosingWhatTheSnapshotLacks) {
    Book book;
    SystemContactStore store(book.root.string());
    auto suggestion = book.plan(store);
    ASSERT_EQ(suggestion.survivorIdentifier, "a.vcf");
    // Captured only after planning, because the first read logs broken.vcf as unreadable and the
    // merge itself must log nothing.
    LogCapture log;
    auto renamed = store.apply(book.batchOf(suggestion));
    // An empty map means that no identifier moved: the merged card still goes by a.vcf.
    EXPECT_TRUE(renamed.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(fs::exists(book.root / "work/b.vcf"));
    EXPECT_FALSE(fs::exists(book.root / ".daziru-journal"));
    std::string merged = readFile(book.root / "a.vcf");
    EXPECT_NE(merged.find("EMAIL:o@example.org"), std::string::npos);
    EXPECT_NE(merged.find("NOTE:Survivor note"), std::string::npos);
    EXPECT_NE(merged.find("NOTE:From b"), std::string::npos) << "the absorbed card's note is kept";
    EXPECT_NE(merged.find("CATEGORIES:Work"), std::string::npos);
    EXPECT_NE(merged.find("PHOTO;ENCODING=b:AAAA"), std::string::npos);
    EXPECT_NE(merged.find("TEL;TYPE=cell:+43 664 1234567\r\n"), std::string::npos)
        << "the better written number, a's label";
    EXPECT_NE(merged.find("\r\nNOTE:Survivor note\r\nPHOTO"), std::string::npos) << "untouched lines stay in place";
    auto cards = store.fetchAllContacts();
    EXPECT_EQ(cards.size(), 2u);
    // Read back from disk, the merged file must give the very snapshot that was planned. It is the
    // first card because a.vcf sorts first.
    EXPECT_EQ(cards[0], suggestion.merged);
}

TEST(SystemContactStore, NeverWritesOverACardChangedOnDisk) {
    Book book;
    SystemContactStore store(book.root.string());
    auto suggestion = book.plan(store);
    std::string edited = vcard("Brückl", "Oswin", "TEL:0664 1234567\r\nNOTE:edited elsewhere\r\n");
    book.tmp.writeFile("contacts/a.vcf", edited);
    // Taken after the edit, so an equal tree later means that the failed save left the edit alone
    // and deleted nothing.
    auto before = tree(book.root);
    LogCapture log;
    // This hook refuses nothing, so the conflict below comes from the store's own comparison.
    store.saveRefusal = [](std::string_view) -> std::optional<ContactStoreError> { return std::nullopt; };
    EXPECT_THROW(store.apply(book.batchOf(suggestion)), ContactConflictError);
    EXPECT_EQ(tree(book.root), before);
    EXPECT_TRUE(log.lines().empty()) << "no fallback for a conflict";

    // Changed between the read and the commit: caught at the commit.
    SystemContactStore again(book.root.string());
    auto fresh = book.plan(again);
    // The hook only edits a file; by returning false it lets the commit go on, so it is the store
    // that has to notice the change. The other file of the merge, a.vcf, must then be untouched
    // too.
    again.commitHook = [&](std::string_view step) {
        if (step == "prepared")
            book.tmp.writeFile("contacts/work/b.vcf", vcard("Brueckl", "Oswin", "NOTE:late edit\r\n"));
        return false;
    };
    EXPECT_THROW(again.apply(book.batchOf(fresh)), ContactConflictError);
    EXPECT_EQ(readFile(book.root / "a.vcf"), edited);
    EXPECT_NE(readFile(book.root / "work/b.vcf").find("late edit"), std::string::npos);
    EXPECT_FALSE(fs::exists(book.root / ".daziru-journal"));
}

// Breaks the same merge off at one step after another. Two files take part, a.vcf and work/b.vcf,
// which is why there are two numbered renamed steps. Even at "done" the save counts as unfinished,
// because its journal is still there, and so it is undone as well.
TEST(SystemContactStore, ACrashAtAnyCommitStepIsRolledBackAtTheNextStart) {
    for (std::string step : {"prepared", "journaled", "renamed 0", "renamed 1", "done"}) {
        Book book;
        auto before = tree(book.root);
        {
            SystemContactStore store(book.root.string());
            auto suggestion = book.plan(store);
            // Returning true at the chosen step makes apply throw and leave the folder as it
            // stands, as a crash would. The block then ends this store before the next one starts.
            store.commitHook = [&](std::string_view at) { return at == step; };
            EXPECT_THROW(store.apply(book.batchOf(suggestion)), ContactStoreError) << step;
        }
        // Constructing the store is enough to roll back. The equal tree also shows that neither
        // the journal nor any prepared file is left over.
        SystemContactStore restarted(book.root.string());
        EXPECT_EQ(tree(book.root), before) << step;
    }
}

// A card file's name is bytes: the journal of a save names it so that the next start puts back
// exactly that file, whether the name is not UTF-8, holds a line break or begins with a dash.
TEST(SystemContactStore, ACrashIsRolledBackOverAFileOfAnyName) {
    // The byte FC is ü in Latin-1 and is not valid UTF-8 on its own.
    for (std::string name : {std::string("M\xfcller.vcf"), std::string("new\nline.vcf"), std::string("-dash.vcf")}) {
        SCOPED_TRACE(name);
        Book book;
        book.tmp.writeFile("contacts/work/" + name, vcard("Brueckl", "Oswin", "TEL:+43 664 1234567\r\n"));
        auto before = tree(book.root);
        {
            SystemContactStore store(book.root.string());
            // Book::plan looks for work/b.vcf, so the members are picked here, with the oddly
            // named file as the second. The count below makes sure the store lists it under
            // exactly these bytes.
            std::vector<ContactSnapshot> members;
            for (auto& card : store.fetchAllContacts())
                if (card.identifier == "a.vcf" || card.identifier == "work/" + name) members.push_back(card);
            ASSERT_EQ(members.size(), 2u);
            auto suggestion = MergePlanner(PhoneNumberNormalizer::forRegionCode("AT")).suggestion("g", members);
            // Breaks off at the last step, when the changes to both files are already on disk, so
            // that there is something to put back for each.
            store.commitHook = [](std::string_view at) { return at == "done"; };
            EXPECT_THROW(store.apply(book.batchOf(suggestion)), ContactStoreError);
            EXPECT_NE(tree(book.root), before) << "the save got to its end before the crash";
        }
        SystemContactStore restarted(book.root.string());
        EXPECT_EQ(tree(book.root), before);
    }
}

namespace {

// Root reads every folder: for as long as it lives, the file system sees this thread as another
// user, who is given the folder.
struct AsAnotherUser {
    // Remembered for the destructor, which may only undo a switch that was made. For any user but
    // root the object does nothing.
    bool root = ::geteuid() == 0;
    // The files are handed over while the thread still acts as root, because after setfsuid to
    // another user it loses the right to change owners. lchown changes a link itself and not its
    // target. setfsuid works per thread, so the file access under test has to stay on the thread
    // that made the object.
    explicit AsAnotherUser(const fs::path& folder) {
        if (!root) return;
        for (auto& entry : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        EXPECT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
        ::setfsuid(65534);
    }
    // Locals are destroyed in reverse order, so an object declared after a TempDir switches back
    // to root before the TempDir goes.
    ~AsAnotherUser() {
        if (root) ::setfsuid(0);
    }
};

} // namespace

// An account folder that cannot be read is named with why, in the log and among what the backup
// leaves out, as a card file that cannot be read is.
TEST(SystemContactStore, AnAccountFolderThatCannotBeReadIsNamedWithWhy) {
    TempDir tmp;
    fs::path root = tmp / "contacts";
    tmp.writeFile("contacts/a.vcf", vcard("Zell", "Ilse", "TEL:01 1111111\r\n"));
    tmp.writeFile("contacts/work/b.vcf", vcard("Huber", "Carl", ""));
    // Made once the files exist, since it hands over only what it finds. From here on the mode
    // bits count even when the tests run as root.
    AsAnotherUser other(tmp.path());
    fs::permissions(root / "work", fs::perms::none);
    SystemContactStore store(root.string());
    LogCapture log;
    EXPECT_EQ(store.fetchAllContacts().size(), 1u);
    // A folder is written with a trailing slash, in the log as in the export's list. Its card is
    // neither listed nor counted, while a.vcf is read as usual.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"contacts: could not read the account folder " +
                                                    (root / "work").string() + "/: Permission denied"});
    auto exported = store.exportAllContactsAsVCard();
    EXPECT_EQ(exported.unreadable,
              (std::vector<UnreadableCardFile>{{"work/", (root / "work").string() + "/", "Permission denied"}}));
    EXPECT_EQ(exported.contactCount, 1);
    // A run without root could not empty a folder it may not read, so the access is given back.
    fs::permissions(root / "work", fs::perms::owner_all);
}

TEST(SystemContactStore, FallsBackToTwoSavesAndToRecreatingTheCard) {
    // Makes a saveRefusal that turns down the given kinds with code 13 and lets the others
    // through. The inner lambda keeps its own copy of the set, because it lives on after this
    // call.
    auto refuse = [](std::set<std::string> kinds) {
        return [kinds](std::string_view kind) -> std::optional<ContactStoreError> {
            if (kinds.count(std::string(kind))) return ContactStoreError(13, std::string(kind) + " refused");
            return std::nullopt;
        };
    };
    {
        // Only the combined save is refused: the update and the deletion are then saved one after
        // the other, and no identifier changes.
        Book book;
        SystemContactStore store(book.root.string());
        auto suggestion = book.plan(store);
        store.saveRefusal = refuse({"combined"});
        LogCapture log;
        EXPECT_TRUE(store.apply(book.batchOf(suggestion)).empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"contacts: combined save failed (13), saving in two steps"});
        EXPECT_FALSE(fs::exists(book.root / "work/b.vcf"));
    }
    {
        // With updates refused as well, the merged card is written as a new file and both old ones
        // are removed. The new name is not known beforehand, so it is taken from the returned map,
        // which leads from a.vcf to it, and then used to check the log.
        Book book;
        SystemContactStore store(book.root.string());
        auto suggestion = book.plan(store);
        store.saveRefusal = refuse({"combined", "updates"});
        LogCapture log;
        auto renamed = store.apply(book.batchOf(suggestion));
        ASSERT_EQ(renamed.size(), 1u);
        std::string fresh = renamed.at("a.vcf");
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"contacts: combined save failed (13), saving in two steps",
                                            "contacts: update refused (13), recreating the merged card",
                                            "contacts: recreated [\"" + fresh + "\"], removed old cards"}));
        EXPECT_FALSE(fs::exists(book.root / "a.vcf"));
        EXPECT_FALSE(fs::exists(book.root / "work/b.vcf"));
        std::string card = readFile(book.root / fresh);
        EXPECT_NE(card.find("NOTE:Survivor note"), std::string::npos) << "recreated from the survivor's whole card";
        EXPECT_NE(card.find("NOTE:From b"), std::string::npos);
        EXPECT_NE(card.find("PHOTO;ENCODING=b:AAAA"), std::string::npos);
    }
    {
        // Removing the old cards after the recreation is refused too. The new card is taken back
        // and apply throws, so the folder ends as it began and the person is not listed three
        // times.
        Book book;
        auto before = tree(book.root);
        SystemContactStore store(book.root.string());
        auto suggestion = book.plan(store);
        store.saveRefusal = refuse({"combined", "updates", "delete"});
        LogCapture log;
        EXPECT_THROW(store.apply(book.batchOf(suggestion)), ContactStoreError);
        ASSERT_EQ(log.lines().size(), 3u);
        EXPECT_EQ(log.lines()[2], "contacts: deleting old cards failed (13), new card removed again");
        EXPECT_EQ(tree(book.root), before);
    }
    {
        // A batch of deletions alone or updates alone has no fallback here, and the refusal comes
        // through as an error. cards[1] is c.vcf in the sorted list. Identifiers that name no card
        // or lead out of the folder are reported as not found, even while deletions are refused.
        Book book;
        SystemContactStore store(book.root.string());
        store.saveRefusal = refuse({"updates", "deletions"});
        auto cards = store.fetchAllContacts();
        EXPECT_THROW(store.apply(ContactChangeBatch{{}, {"c.vcf"}}), ContactStoreError);
        EXPECT_THROW(store.apply(ContactChangeBatch{{ContactUpdate{cards[1], std::nullopt, {}}}, {}}),
                     ContactStoreError);
        EXPECT_THROW(store.apply(ContactChangeBatch{{}, {"gone.vcf"}}), ContactNotFoundError);
        EXPECT_THROW(store.apply(ContactChangeBatch{{}, {"../x.vcf"}}), ContactNotFoundError);
        EXPECT_TRUE(fs::exists(book.root / "c.vcf"));
    }
}

// The card work/b.vcf has no PHOTO, so following the image source blindly would leave the merged
// card without a picture.
TEST(SystemContactStore, AnImageSourceWithoutPictureKeepsTheSurvivorsOwn) {
    Book book;
    SystemContactStore store(book.root.string());
    auto suggestion = book.plan(store);
    auto batch = book.batchOf(suggestion);
    batch.updates[0].imageSourceIdentifier = "work/b.vcf";
    store.apply(batch);
    EXPECT_NE(readFile(book.root / "a.vcf").find("PHOTO;ENCODING=b:AAAA"), std::string::npos);
}

TEST(SystemContactStoreReports, DescribeAndTryMergesWithoutChangingTheUsersCards) {
    Book book;
    SystemContactStore store(book.root.string());
    auto suggestion = book.plan(store);
    auto before = tree(book.root);

    // Without plans a report is just its heading, which in diagnose also gives the count.
    EXPECT_EQ(store.diagnose({}), "contacts diagnose: 0 plans\n");
    EXPECT_EQ(store.noOpSaves({}), "contacts noop saves\n");
    EXPECT_EQ(store.selfTestRealMerges({}), "contacts selftest real\n");
    EXPECT_EQ(store.selfTestFullFlow({}, (book.tmp / "backups").string()), "contacts full flow on copies\n");

    std::string links = store.diagnoseLinks({suggestion});
    // The heading "contacts links" has 14 characters, so its line break sits at index 14.
    // Searching from 15 finds the end of the second line, and the substring holds exactly the
    // first two lines.
    EXPECT_EQ(links.substr(0, links.find('\n', 15) + 1), "contacts links\nunified 3, raw cards 3\n");
    EXPECT_NE(links.find("account 3 'work' work\n"), std::string::npos) << links;
    EXPECT_NE(links.find("member a.vcf 'Oswin Brückl'\n   card a.vcf 'Oswin Brückl' in "), std::string::npos) << links;
    EXPECT_NE(links.find("   card work/b.vcf 'Oswin Brueckl' in work\n"), std::string::npos) << links;

    std::string noOp = store.noOpSaves({suggestion});
    EXPECT_NE(noOp.find("  OK    a.vcf 'Oswin Brückl' name key\n"), std::string::npos) << noOp;
    EXPECT_EQ(tree(book.root), before) << "a save of unchanged values writes nothing";

    std::string real = store.selfTestRealMerges({suggestion});
    // rfind with position 0 can only match at the very start, so this checks how the report
    // begins.
    EXPECT_EQ(real.rfind("contacts selftest real\nplan g 'Oswin Brückl': image true\n", 0), 0u) << real;
    EXPECT_NE(real.find("  OK    all (current)\n"), std::string::npos) << real;
    EXPECT_NE(real.find("  OK    im\n"), std::string::npos) << real;
    EXPECT_EQ(real.find("FAIL"), std::string::npos) << real;

    // The flow works on copies, so the survivor named in the plan line starts with copy- and is
    // not a.vcf. The report nests one quoted string inside another, hence the backslash in the
    // expected text itself.
    std::string full = store.selfTestFullFlow({suggestion}, (book.tmp / "backups").string());
    EXPECT_NE(full.find("plan 'Oswin Brückl': [\"merged(survivor: \\\"copy-"), std::string::npos) << full;
    EXPECT_EQ(tree(book.root), before) << "copies and backups are removed again";

    std::string selfTest = store.selfTestMerge();
    EXPECT_EQ(selfTest, "contacts selftest\n"
                        "  OK    current: unified copy, all keys, update+delete\n"
                        "  OK    update only, all keys\n"
                        "  OK    update only, keys without image\n"
                        "  OK    update only, names and phones\n");
    EXPECT_EQ(tree(book.root), before) << "the temporary cards are gone";

    // A member changed and one deleted since the analysis.
    book.tmp.writeFile("contacts/a.vcf", vcard("Brückl", "Oswin", "TEL;TYPE=cell:0664 1234567\r\nTITLE:Koch\r\n"));
    fs::remove(book.root / "work/b.vcf");
    // The suggestion still describes the old files. The new a.vcf has gained a TITLE and lost its
    // photo, which the report names as jobTitle and image; the note is gone as well but is not
    // listed.
    std::string report = store.diagnose({suggestion});
    // Identifiers are cut to eight characters in this report: work/b.vcf becomes work/b.v, while
    // a.vcf is short enough to stay whole.
    EXPECT_EQ(report, "contacts diagnose: 1 plans\n"
                      "plan g: survivor a.vcf, removes [\"work/b.v\"]\n"
                      "  a.vcf 'Oswin Brückl' CHANGED: jobTitle image, account 1 " +
                          book.root.string() +
                          "\n"
                          "  work/b.v 'Oswin Brueckl' MISSING, account 3 work\n");
    // A card that is gone fails each of its variants with the code 0, and the report goes on after
    // the first failure instead of throwing.
    std::string failing = store.noOpSaves({suggestion});
    EXPECT_NE(
        failing.find("  FAIL  work/b.v 'Oswin Brueckl' name key: 0\n  FAIL  work/b.v 'Oswin Brueckl' all keys: 0\n"),
        std::string::npos)
        << failing;
}

// With the combined save and the updates refused, recreating the card is the only way left, and
// that needs the picture from broken.vcf, which has no END:VCARD. The error has to come before
// anything is written or deleted.
TEST(SystemContactStore, RecreatingStopsWhenThePictureCannotBeRead) {
    Book book;
    auto before = tree(book.root);
    SystemContactStore store(book.root.string());
    auto suggestion = book.plan(store);
    auto batch = book.batchOf(suggestion);
    batch.updates[0].imageSourceIdentifier = "broken.vcf";
    store.saveRefusal = [](std::string_view kind) -> std::optional<ContactStoreError> {
        if (kind == "combined" || kind == "updates") return ContactStoreError(13, "refused");
        return std::nullopt;
    };
    EXPECT_THROW(store.apply(batch), ContactStoreError);
    EXPECT_EQ(tree(book.root), before) << "no card without its picture, nothing removed";
}

TEST(SystemContactStore, AFileOfSeveralCardsLosesOnlyTheRemovedCard) {
    TempDir tmp;
    fs::path root = tmp / "contacts";
    // Only this card has a UID, so its identifier can be written down in the test; those of the
    // two other cards have to be looked up from what the store returns.
    std::string anna = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna-1\r\nN:Zell;Anna;;;\r\nFN:Anna Zell\r\n"
                       "TEL:0664 1111111\r\nEND:VCARD\r\n";
    std::string bert = vcard("Gruber", "Bert", "TEL:0664 2222222\r\n");
    std::string carl = vcard("Huber", "Carl", "TEL:0664 3333333\r\n");
    // The blank line after the first card belongs to no card, so it has to survive when that card
    // is cut out.
    tmp.writeFile("contacts/export.vcf", anna + "\r\n" + bert + carl);
    tmp.writeFile("contacts/anna.vcf", vcard("Zell", "Anna", "TEL:+43 664 1111111\r\nEMAIL:anna@example.org\r\n"));
    // Mode 0644 is set outright, so the check after the merge does not depend on the umask or on
    // how the file was created.
    fs::permissions(root / "anna.vcf",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    SystemContactStore store(root.string());
    auto cards = store.fetchAllContacts();
    ASSERT_EQ(cards.size(), 4u) << "every card of the file is read";
    std::vector<std::string> inExport;
    for (auto& card : cards)
        if (card.identifier.rfind("export.vcf#", 0) == 0) inExport.push_back(card.identifier);
    ASSERT_EQ(inExport.size(), 3u);
    EXPECT_EQ(inExport[0], "export.vcf#anna-1") << "a unique UID names the card";
    EXPECT_EQ(store.exportAllContactsAsVCard().contactCount, 4);

    // The export's Anna merges into anna.vcf: the file is rewritten without her, byte for byte otherwise.
    ContactSnapshot survivor;
    for (auto& card : cards)
        if (card.identifier == "anna.vcf") survivor = card;
    // The merged card is put together by hand here: the survivor as read, plus the absorbed card's
    // number in its other spelling.
    survivor.phoneNumbers.push_back({std::nullopt, "0664 1111111"});
    auto renamed = store.apply(
        ContactChangeBatch{{ContactUpdate{survivor, std::nullopt, {"export.vcf#anna-1"}}}, {"export.vcf#anna-1"}});
    EXPECT_TRUE(renamed.empty());
    // Exactly the first card's bytes are gone, from BEGIN:VCARD to the line break after END:VCARD.
    EXPECT_EQ(readFile(root / "export.vcf"), "\r\n" + bert + carl);
    EXPECT_EQ(fs::status(root / "anna.vcf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
        << "a merged file keeps its mode";

    // An update of a card known by its digest reports where it lives now; the last cards of a
    // file go with the file.
    cards = store.fetchAllContacts();
    ContactSnapshot bertCard, carlCard;
    // The conditional picks one of three variables and the card is assigned to it: two given names
    // choose their own, and the card left over, anna.vcf, lands in survivor.
    for (auto& card : cards)
        (card.givenName == "Bert" ? bertCard : card.givenName == "Carl" ? carlCard : survivor) = card;
    ContactSnapshot nicknamed = bertCard;
    nicknamed.nickname = "B";
    // The new nickname changes the card's text and so its digest, which is why the map has an
    // entry although the update went through.
    renamed = store.apply(ContactChangeBatch{{ContactUpdate{nicknamed, std::nullopt, {}}}, {}});
    ASSERT_EQ(renamed.size(), 1u);
    cards = store.fetchAllContacts();
    EXPECT_TRUE(std::any_of(cards.begin(), cards.end(),
                            [&](auto& c) { return c.identifier == renamed.begin()->second && c.nickname == "B"; }));
    // Without these two cards the file would hold nothing but the blank line, so it is deleted and
    // not rewritten.
    store.apply(ContactChangeBatch{{}, {renamed.begin()->second, carlCard.identifier}});
    EXPECT_FALSE(fs::exists(root / "export.vcf"));
    EXPECT_THROW(store.apply(ContactChangeBatch{{}, {"anna.vcf#nobody"}}), ContactNotFoundError);
}

// Every file that cannot be read, or only in part, is named in the log with why; none is changed.
TEST(SystemContactStore, UnreadableFilesAreNamedInTheLogAndNeverChanged) {
    TempDir tmp;
    fs::path root = tmp / "contacts";
    // Two sound cards followed by a line outside any card: a file that can be read only in part.
    std::string kept = vcard("Zell", "Ilse", "TEL:01 1111111\r\n") + vcard("Gruber", "Bert", "") + "garbage\r\n";
    tmp.writeFile("contacts/a-broken.vcf", "BEGIN:VCARD\r\nN:never ends\r\n");
    tmp.writeFile("contacts/b-partly.vcf", kept);
    tmp.writeFile("contacts/c-empty.vcf", "");
    tmp.writeFile("contacts/d.vcf", vcard("Huber", "Carl", ""));
    tmp.writeFile("contacts/f-utf16.vcf", utf16(vcard("Wide", "Wanda", ""), true));
    tmp.writeFile("contacts/g-utf16be.vcf", utf16(vcard("Wide", "Walter", ""), false));
    tmp.writeFile("contacts/h-noise.vcf", noise(3000));
    bool asRoot = ::geteuid() == 0;
    // Root can read a file without permissions, so this file exists only in runs as another user.
    if (!asRoot) {
        tmp.writeFile("contacts/e-locked.vcf", vcard("Locked", "L", ""));
        fs::permissions(root / "e-locked.vcf", fs::perms::none);
    }
    SystemContactStore store(root.string());
    LogCapture log;
    auto cards = store.fetchAllContacts();
    // Two of the cards come from b-partly.vcf and one from d.vcf.
    EXPECT_EQ(cards.size(), 3u) << "the readable cards of a partly readable file are listed";
    auto named = [&](const std::string& file, const std::string& why, bool inPart = false) {
        return "contacts: could not read " + std::string(inPart ? "part of " : "") + (root / file).string() + ": " +
               why;
    };
    std::vector<std::string> expected = {named("a-broken.vcf", "card 1 has no END:VCARD"),
                                         named("b-partly.vcf", "text outside a card", true),
                                         named("c-empty.vcf", "no card in the file")};
    // The log follows the sorted file names, so this line has to come between those of c-empty.vcf
    // and f-utf16.vcf.
    if (!asRoot) expected.push_back(named("e-locked.vcf", "Permission denied"));
    expected.push_back(named("f-utf16.vcf", "in UTF-16, not UTF-8"));
    expected.push_back(named("g-utf16be.vcf", "in UTF-16, not UTF-8"));
    expected.push_back(named("h-noise.vcf", "not text"));
    EXPECT_EQ(log.lines(), expected);
    // Emptied, so that the second read is judged on its own lines.
    log.clear();
    store.fetchAllContacts();
    EXPECT_TRUE(log.lines().empty()) << "each file is named once, not at every read";
    std::string partly;
    for (auto& card : cards)
        if (card.givenName == "Ilse") partly = card.identifier;
    // Deleting one card would mean rewriting a file that was understood only in part. The store
    // refuses, and the file keeps its bytes, the stray line included.
    EXPECT_THROW(store.apply(ContactChangeBatch{{}, {partly}}), ContactStoreError);
    EXPECT_EQ(readFile(root / "b-partly.vcf"), kept);
}

namespace {

// A book with a card that never ends, one with a line that cannot be read, and (unless run as
// root, who reads everything) a file nobody may read.
struct BrokenBook {
    TempDir tmp;
    fs::path root = tmp / "contacts";
    // Decides whether the constructor writes the locked file, and tells the test whether to expect
    // it among those left out.
    bool locked = ::geteuid() != 0;
    BrokenBook() {
        tmp.writeFile("contacts/a.vcf", vcard("Zell", "Anna", "TEL:0664 1111111\r\n"));
        // Its lines are sound and only END:VCARD is missing, so the backup can keep the card by
        // closing it.
        tmp.writeFile("contacts/b-open.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bert Open\r\nTEL:0664 2222222\r\n");
        tmp.writeFile("contacts/c.vcf", vcard("Huber", "Carl", "TEL:0664 3333333\r\n"));
        // A sound card follows the one with the bad line, which shows that the damage does not
        // spread to the rest of the file.
        tmp.writeFile("contacts/d-line.vcf",
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora Line\r\na line without colon\r\nEND:VCARD\r\n" +
                          vcard("Moser", "Emil", ""));
        tmp.writeFile("contacts/f-utf16.vcf", utf16(vcard("Wide", "Wanda", ""), true));
        tmp.writeFile("contacts/g-noise.vcf", noise(700));
        if (locked) {
            tmp.writeFile("contacts/work/locked.vcf", vcard("Locked", "Lena", ""));
            fs::permissions(root / "work/locked.vcf", fs::perms::none);
        }
    }
};

} // namespace

TEST(SystemContactStore, TheBackupNamesWhatItCannotReadAndClosesEveryCard) {
    BrokenBook book;
    SystemContactStore store(book.root.string());
    // This read already names the unreadable files in the log; the backup must list them all the
    // same.
    store.fetchAllContacts();
    TempDir backups;
    auto backup = ContactBackupWriter().writeBackup(store, backups.str(), std::chrono::system_clock::now());
    // A card in UTF-16 and random bytes are no text any salvage could keep: left out and named.
    std::vector<std::string> leftOut;
    for (const auto& file : backup.leftOut) {
        leftOut.push_back(file.identifier + ": " + file.reason);
        EXPECT_EQ(file.path, (book.root / file.identifier).string());
    }
    std::vector<std::string> expected = {"f-utf16.vcf: in UTF-16, not UTF-8", "g-noise.vcf: not text"};
    if (book.locked) expected.push_back("work/locked.vcf: Permission denied");
    EXPECT_EQ(leftOut, expected);
    // One card each from a.vcf, b-open.vcf and c.vcf and two from d-line.vcf.
    EXPECT_EQ(backup.contactCount, 5);
    // The backup is parsed again as a whole. An empty error shows that the card without an end did
    // not swallow the cards after it.
    auto read = readVCards(readFile(backup.url));
    EXPECT_EQ(read.error, "");
    std::vector<std::string> names;
    for (const VCard& card : read.cards) names.push_back(card.first("FN") ? card.first("FN")->text() : "");
    EXPECT_EQ(names, (std::vector<std::string>{"Anna Zell", "Bert Open", "Carl Huber", "Dora Line", "Emil Moser"}));
    // The card at index 3 is the first of d-line.vcf. Its bad line lives on as the text of an
    // extra property, so the backup can be parsed and the words are still there.
    EXPECT_NE(read.cards[3].first("X-DAZIRU-UNREADABLE"), nullptr);
    EXPECT_EQ(read.cards[3].first("X-DAZIRU-UNREADABLE")->text(), "a line without colon") << "kept, not lost";
    EXPECT_NE(readFile(backup.url).find(readFile(book.root / "a.vcf")), std::string::npos) << "good cards as stored";
}

// A card file replaced by a pipe or a device is never opened so that it blocks; card names that
// are no regular file are logged once.
TEST(SystemContactStore, APipeInPlaceOfACardNeverBlocks) {
    Book book;
    // Opening a pipe for reading normally waits until someone opens it for writing, which nobody
    // does here.
    ASSERT_EQ(::mkfifo((book.root / "pipe.vcf").c_str(), 0600), 0);
    fs::create_symlink(book.root / "c.vcf", book.root / "work/link.vcf");
    LogCapture log;
    SystemContactStore store(book.root.string());
    auto suggestion = book.plan(store);
    store.fetchAllContacts();
    std::vector<std::string> skipped;
    // The folder has been read twice by now, yet each skipped name may appear only once. The
    // filter is needed because broken.vcf is logged too.
    for (const auto& line : log.lines())
        if (line.find("skipped") != std::string::npos) skipped.push_back(line);
    EXPECT_EQ(skipped,
              (std::vector<std::string>{"contacts: skipped " + (book.root / "pipe.vcf").string() + ": a pipe",
                                        "contacts: skipped " + (book.root / "work/link.vcf").string() + ": a link"}));
    // The survivor becomes a pipe between the read and the merge.
    fs::remove(book.root / "a.vcf");
    ASSERT_EQ(::mkfifo((book.root / "a.vcf").c_str(), 0600), 0);
    // Runs on its own thread, so that a merge stuck on the pipe shows as a timeout and does not
    // hang the tests. The result is true only when the store refused with a ContactStoreError.
    auto merging = std::async(std::launch::async, [&] {
        try {
            store.apply(book.batchOf(suggestion));
        } catch (const ContactStoreError&) {
            return true;
        }
        return false;
    });
    if (merging.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        int writer = ::open((book.root / "a.vcf").c_str(), O_WRONLY | O_NONBLOCK); // lets a blocked read go on
        ADD_FAILURE() << "the merge blocked on a pipe";
        // The writing end stays open until the merge has come to its end, and is closed only after
        // that.
        merging.wait();
        ::close(writer);
    }
    EXPECT_TRUE(merging.get()) << "refused";
    EXPECT_TRUE(fs::exists(book.root / "work/b.vcf"));
}

// The folder given as a relative path is fixed as an absolute one, so the save's journal goes
// when the save is done and no later start rolls the merge back.
TEST(SystemContactStore, ARelativeFolderKeepsItsMergesAcrossStarts) {
    Book book;
    // The working directory belongs to the whole process, so it is remembered here and set back
    // before the temporary folder goes.
    fs::path before = fs::current_path();
    fs::current_path(book.tmp.path());
    {
        SystemContactStore store("contacts/");
        // The root is absolute and has lost its trailing slash, so changing the directory later
        // does not move it.
        EXPECT_EQ(store.root(), book.root.string());
        store.apply(book.batchOf(book.plan(store)));
    }
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(book.root / ".daziru-journal"));
    std::string merged = readFile(book.root / "a.vcf");
    // Had the journal stayed behind, this start would undo the merge and bring work/b.vcf back.
    SystemContactStore restarted(book.root.string());
    EXPECT_EQ(readFile(book.root / "a.vcf"), merged);
    EXPECT_FALSE(fs::exists(book.root / "work/b.vcf"));
}

// A journal left behind is rolled back only while the cards are as the save left them.
TEST(SystemContactStore, AJournalIsNotRolledBackOverLaterEdits) {
    Book book;
    {
        SystemContactStore store(book.root.string());
        auto suggestion = book.plan(store);
        // Broken off at the last step: the merge is complete on disk, but its journal is still
        // there.
        store.commitHook = [](std::string_view step) { return step == "done"; };
        EXPECT_THROW(store.apply(book.batchOf(suggestion)), ContactStoreError);
    }
    ASSERT_TRUE(fs::exists(book.root / ".daziru-journal"));
    std::string edited = readFile(book.root / "a.vcf");
    // The line goes in before END:VCARD, so the card stays well formed and differs from the saved
    // one only by this note.
    edited.insert(edited.find("END:VCARD"), "NOTE:edited after the merge\r\n");
    book.tmp.writeFile("contacts/a.vcf", edited);
    LogCapture log;
    // The start finds that a.vcf is no longer what the save wrote. It puts back neither file, not
    // even the deleted one that nobody touched since, and drops the journal so that later starts
    // do not try again.
    SystemContactStore restarted(book.root.string());
    EXPECT_EQ(readFile(book.root / "a.vcf"), edited);
    EXPECT_FALSE(fs::exists(book.root / "work/b.vcf"));
    EXPECT_FALSE(fs::exists(book.root / ".daziru-journal"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "contacts: an unfinished save was not rolled back: its cards were changed since"});
}

// Merges inside one export file rewrite it once per run, not once per merge.
TEST(SystemContactStore, AnExportFileIsRewrittenOncePerRun) {
    TempDir tmp;
    fs::path root = tmp / "contacts";
    std::string text;
    for (std::string given : {"Anna", "Bert", "Carl"})
        for (std::string phone : {"0664 1234567", "+43 664 1234567"}) {
            // The last digit tells the people apart: the first name gets 0664 1234561 and +43 664
            // 1234561, the same number in two spellings, the second name ends in 2 and the third
            // in 3.
            phone[phone.size() - 1] = given == "Anna" ? '1' : given == "Bert" ? '2' : '3';
            text += vcard("Zell", given, "TEL:" + phone + "\r\n");
        }
    text += vcard("Huber", "Dora", "");
    tmp.writeFile("contacts/export.vcf", text);
    SystemContactStore store(root.string());
    ContactCleanupAnalyzer analyzer(PhoneNumberNormalizer::forRegionCode("AT"), {4, 3});
    auto plans = analyzer.analyze(store.fetchAllContacts(), {}).preselectedSuggestions();
    // One plan for each given name with two cards; the seventh card has no partner.
    ASSERT_EQ(plans.size(), 3u);
    int saves = 0;
    // A commit reports "prepared" once, so adding up these matches counts the saves. Returning
    // false lets each of them go on.
    store.commitHook = [&](std::string_view step) {
        saves += step == "prepared";
        return false;
    };
    // The executor takes the backup as an argument, so it has to be written before the run, while
    // all seven cards are still there.
    auto backup =
        ContactBackupWriter().writeBackup(store, (tmp / "backups").string(), std::chrono::system_clock::now());
    auto run = MergeExecutor(store).execute(plans, backup);
    EXPECT_EQ(run.mergedCount(), 3);
    EXPECT_EQ(saves, 1);
    // Seven cards less the three absorbed ones.
    EXPECT_EQ(store.fetchAllContacts().size(), 4u);
}
