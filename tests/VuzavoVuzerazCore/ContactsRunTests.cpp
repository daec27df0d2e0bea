/*
 * Runs whole contact cleanups on a ContactsRig and checks what they leave in the log, the result
 * and the store. A store is put into the rig, rig.ready() reads it and returns a model, groups and
 * faulty cards are chosen on that model, and the run then tries to write a backup before it merges
 * and deletes. The store has to be in place before rig.ready(); edits made after it stand for
 * changes since the analysis. Some tests keep their cards in memory, others use real vCard
 * folders, and the last one steps the rig's scheduler to measure timing.
 */
#include "VuzavoVuzeraz/Contacts/FolderContactStore.h"
#include "tests/VuzavoVuzerazCore/ContactsRig.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::ContactVCardExport;
using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::MemoryContactStore;
namespace fs = std::filesystem;

namespace {

// A card without a phone, such as person("b.vcf", "Bert", "Open"), is listed among the issues even
// though it has a name. Several cases rely on this to get a card that can be chosen for deletion.
// The phone is stored without a label.
ContactSnapshot person(std::string id, std::string given, std::string family, std::string phone = {}) {
    ContactSnapshot card;
    card.identifier = std::move(id);
    card.givenName = std::move(given);
    card.familyName = std::move(family);
    if (!phone.empty()) card.phoneNumbers.push_back({std::nullopt, std::move(phone)});
    return card;
}

// Its export is empty, as an address book that refuses to export.
class NoExportStore final : public MemoryContactStore {
public:
    using MemoryContactStore::MemoryContactStore;
    // With neither cards nor unreadable files in the export, the run ends as backupEmpty before it
    // changes the store.
    ContactVCardExport exportAllContactsAsVCard() override { return {}; }
};

// A folder whose file "work/locked.vcf" cannot be read when the backup is written (it was when
// the cards were read); with `nothingElse` no other card can be read either.
class LockedFileStore final : public MemoryContactStore {
public:
    // The cards should include one with the identifier "work/locked.vcf", since the export names
    // that file whatever the list holds.
    LockedFileStore(std::vector<ContactSnapshot> cards, bool nothingElse)
        : MemoryContactStore(std::move(cards)), nothingElse_(nothingElse) {}
    // The base class still exports its cards unless nothingElse_ is set. The run therefore sees
    // either a partial backup it can go on with, or a failure and no cards, which stops it.
    ContactVCardExport exportAllContactsAsVCard() override {
        ContactVCardExport exported =
            nothingElse_ ? ContactVCardExport{} : MemoryContactStore::exportAllContactsAsVCard();
        exported.unreadable.push_back({"work/locked.vcf", "/book/work/locked.vcf", "Permission denied"});
        return exported;
    }

private:
    bool nothingElse_;
};

// Asks the store itself and not the model, so a check sees what the run really left behind.
bool present(ContactsRig& rig, const std::string& id) {
    for (const auto& card : rig.store->fetchAllContacts())
        if (card.identifier == id) return true;
    return false;
}

} // namespace

TEST(ContactsRun, BacksUpMergesDeletesAndReports) {
    // An empty `store` function keeps the rig's own 48 contacts, and an empty `choose` keeps the
    // selection the analysis made.
    struct Case {
        std::string name;
        std::function<void(ContactsRig&)> store;                  // before the read
        std::function<void(ContactsRig&, ContactsModel&)> choose; // after the read
        std::vector<std::string> lines;                           // "contacts: " lines after the backup line
        // The values stand for merged groups, removed contacts, skipped items, the backup, whether
        // the backup failed, the unreadable files and the stop reason. The text "backup" only says
        // that a path is expected; the loop puts the real path in before it compares.
        ContactsResult result;
        std::function<void(ContactsRig&)> check;
    };
    Case cases[] = {
        {"backup fails",
         [](ContactsRig& rig) { rig.store = std::make_shared<NoExportStore>(FixtureContacts::all()); },
         {},
         {"contacts: cleanup stopped: backupEmpty",
          "contacts: 0 groups merged, 0 contacts removed, 0 skipped, now 48 contacts"},
         {0, 0, 0, std::nullopt, true},
         [](ContactsRig& rig) { EXPECT_TRUE(present(rig, "c02")); }},
        {"a group changed since the analysis",
         {},
         [](ContactsRig& rig, ContactsModel& model) {
             // Clears the groups first, because any that are chosen from the start would be merged
             // as well and change the counts.
             model.setAll(false);
             // Finds the group through one of its members, so the case does not depend on group
             // ids or their order.
             for (const auto& group : model.groups())
                 if (std::count(group.memberIdentifiers.begin(), group.memberIdentifiers.end(), "c05"))
                     model.toggleGroup(group.id);
             // The edit reaches the store after the model has read it, so this member no longer
             // matches what was analysed. The run still writes its backup, then skips the group
             // and leaves the 48 contacts in place.
             rig.edit("c06", [](ContactSnapshot& card) { card.nickname = "edited"; });
         },
         {"contacts: skipped group (contactChanged)",
          "contacts: 0 groups merged, 0 contacts removed, 1 skipped, now 48 contacts"},
         {0, 0, 1, std::string("backup"), false},
         {}},
        {"only faulty cards",
         {},
         [](ContactsRig&, ContactsModel& model) {
             // setAll works on the tab that is open: this call clears the groups, and the one
             // after setTab chooses the five faulty cards.
             model.setAll(false);
             model.setTab(ContactsTab::issues);
             model.setAll(true);
         },
         {"contacts: deleted c33,c34,c35,c36,c37",
          "contacts: 0 groups merged, 5 contacts removed, 0 skipped, now 43 contacts"},
         {0, 5, 0, std::string("backup"), false},
         [](ContactsRig& rig) { EXPECT_FALSE(present(rig, "c33")); }},
        {"a faulty card edited since the analysis",
         {},
         [](ContactsRig& rig, ContactsModel& model) {
             model.setAll(false);
             model.setTab(ContactsTab::issues);
             model.setAll(true);
             // c33 is already chosen when it gets a name. Only its own deletion is dropped, so
             // four of the five cards go and 48 contacts become 44.
             rig.edit("c33", [](ContactSnapshot& card) { card.givenName = "Named now"; });
         },
         {"contacts: skipped deletion c33 (contactChanged)", "contacts: deleted c34,c35,c36,c37",
          "contacts: 0 groups merged, 4 contacts removed, 1 skipped, now 44 contacts"},
         {0, 4, 1, std::string("backup"), false},
         [](ContactsRig& rig) { EXPECT_TRUE(present(rig, "c33")); }},
        {"a faulty card survives a merge",
         [](ContactsRig& rig) {
             // Two cards without phone or e-mail share a name; the richer one survives the merge.
             auto rich = person("x1", "Oswin", "Br\u00fcckl");
             // The organization and job title make x1 the richer card, so x2 is the one that is
             // merged away.
             rich.organizationName = "Br\u00fcckl KG";
             rich.jobTitle = "Koch";
             rig.store = std::make_shared<MemoryContactStore>(
                 std::vector<ContactSnapshot>{rich, person("x2", "Oswin", "Br\u00fcckl")});
         },
         [](ContactsRig&, ContactsModel& model) {
             // Guards the index below. A failed ASSERT leaves only this lambda, so the rest of the
             // case would still run.
             ASSERT_EQ(model.groups().size(), 1u);
             // This group, matched by name alone, starts unchosen, so toggling turns it on.
             model.toggleGroup(model.groups()[0].id);
             model.setTab(ContactsTab::issues);
             // This chooses x1 for deletion too. The merge has just put x2 into it, so the run
             // must skip that deletion or the person would be lost altogether.
             model.setAll(true);
         },
         {"contacts: merged x2 into x1 as \"Oswin Br\u00fcckl\"", "contacts: skipped deletion x1 (merged into it)",
          "contacts: 1 groups merged, 1 contacts removed, 1 skipped, now 1 contacts"},
         {1, 1, 1, std::string("backup"), false},
         [](ContactsRig& rig) { EXPECT_TRUE(present(rig, "x1")) << "the merged person is kept"; }},
        {"a card file cannot be read for the backup",
         [](ContactsRig& rig) {
             // Anna has a number and is no issue, while Lena and Bert have none. Bert's card can
             // go because the backup holds it; Lena's must stay because it was left out, so three
             // cards become two.
             rig.store = std::make_shared<LockedFileStore>(
                 std::vector<ContactSnapshot>{person("a.vcf", "Anna", "Zell", "0664 1111111"),
                                              person("work/locked.vcf", "Lena", "Locked"),
                                              person("b.vcf", "Bert", "Open")},
                 false);
         },
         [](ContactsRig&, ContactsModel& model) {
             model.setTab(ContactsTab::issues);
             model.setAll(true);
         },
         {"contacts: could not read /book/work/locked.vcf (Permission denied): left out of the backup and unchanged",
          "contacts: skipped deletion work/locked.vcf (its file could not be read)", "contacts: deleted b.vcf",
          "contacts: 0 groups merged, 1 contacts removed, 1 skipped, now 2 contacts"},
         {0, 1, 1, std::string("backup"), false, {"work/locked.vcf"}},
         [](ContactsRig& rig) { EXPECT_TRUE(present(rig, "work/locked.vcf")); }},
        {"the store fails part way, with a library's error",
         [](ContactsRig& rig) {
             // Both spellings of the name and of the number belong to one person, so x1 and x2
             // form a group. The nameless card is there to be deleted after the merge.
             auto store = std::make_shared<MemoryContactStore>(std::vector<ContactSnapshot>{
                 person("x1", "Oswin", "Br\u00fcckl", "+43 664 1234567"),
                 person("x2", "Oswin", "Brueckl", "0043 664 1234567"), person("lone", "", "")});
             // The merges save; the deletion of the faulty card fails as a JSON library would.
             store->beforeApply = [](const daziru::contacts::ContactChangeBatch& batch) {
                 // A merge updates the surviving card, so a batch without updates is the deletion.
                 // Throwing here stops the run after the merge is saved, which is why the result
                 // still counts one group and one removed contact.
                 if (batch.updates.empty())
                     throw std::runtime_error("[json.exception.type_error.316] invalid UTF-8 byte at index 44: 0xFF");
             };
             rig.store = store;
         },
         [](ContactsRig&, ContactsModel& model) {
             model.setAll(true);
             model.setTab(ContactsTab::issues);
             model.setAll(true);
         },
         {"contacts: merged x2 into x1 as \"Oswin Br\u00fcckl\"",
          "contacts: cleanup stopped: an unexpected error in the program",
          "contacts: 1 groups merged, 1 contacts removed, 0 skipped, now 2 contacts"},
         {1, 1, 0, std::string("backup"), false, {}, "an unexpected error in the program"},
         [](ContactsRig& rig) { EXPECT_TRUE(present(rig, "lone")) << "the deletion that failed changed nothing"; }},
        {"no card file can be read for the backup",
         [](ContactsRig& rig) {
             // The export holds a failure and no cards, so there is nothing to back up. Unlike the
             // first case, backupFailed stays false and the logged reason names the file.
             rig.store = std::make_shared<LockedFileStore>(
                 std::vector<ContactSnapshot>{person("work/locked.vcf", "Lena", "Locked")}, true);
         },
         [](ContactsRig&, ContactsModel& model) {
             model.setTab(ContactsTab::issues);
             model.setAll(true);
         },
         {"contacts: cleanup stopped: no card could be read: /book/work/locked.vcf: Permission denied",
          "contacts: 0 groups merged, 0 contacts removed, 0 skipped, now 1 contacts"},
         {0, 0, 0, std::nullopt, false, {"work/locked.vcf"}},
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactsRig rig;
        if (c.store) c.store(rig);
        auto model = rig.ready();
        if (c.choose) c.choose(rig, *model);
        // Drops what was logged and spoken before the run, so that the lines checked below come
        // from the run alone.
        rig.log.clear();
        rig.spoken.clear();
        rig.run(*model);
        auto lines = rig.contactsLines();
        // The slice below takes two lines off the front and one off the back; with fewer than
        // three lines its start would lie behind its end.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "ui: contacts confirm");
        EXPECT_EQ(lines[1], "phase: contacts working");
        EXPECT_EQ(lines.back(), "phase: contacts result");
        std::vector<std::string> rest(lines.begin() + 2, lines.end() - 1);
        if (c.result.backup) {
            ASSERT_FALSE(rest.empty());
            // rfind with position 0 can match only at the very start, so this compares just the
            // beginning of the path. The line is then removed, as c.lines leaves it out.
            EXPECT_EQ(rest[0].rfind("contacts: backup " + (rig.tmp / "backups/Contacts-Backup-").string(), 0), 0u)
                << rest[0];
            rest.erase(rest.begin());
        }
        EXPECT_EQ(rest, c.lines);
        ASSERT_TRUE(model->result());
        ContactsResult expected = c.result;
        // Taking the path from the result itself would let a missing backup pass the comparison,
        // so has_value() is compared separately below.
        if (expected.backup) expected.backup = model->result()->backup;
        EXPECT_EQ(*model->result(), expected);
        EXPECT_EQ(model->result()->backup.has_value(), c.result.backup.has_value());
        // Stopped before its backup, or part way: the result says so.
        EXPECT_EQ(model->result()->stopped(), c.result.backupFailed || !c.result.stopReason.empty() ||
                                                  (!c.result.backup && !c.result.unreadableFiles.empty()));
        // A library's own error text must not reach the log; the case that throws one expects a
        // plain reason instead.
        for (const auto& line : rig.log.lines()) EXPECT_EQ(line.find("json.exception"), std::string::npos) << line;
        EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::ready);
        EXPECT_TRUE(model->fused().empty());
        EXPECT_EQ(rig.spoken.back(), "contacts_done | contacts: merged");
        if (c.result.backup) {
            EXPECT_EQ(model->lastBackup(), model->result()->backup);
        }
        if (c.check) c.check(rig);
    }
}

// A vCard folder with a card saved in UTF-16 and a file of random bytes beside two duplicates:
// the run merges the pair, and both files are named in the log and on the result as left out of
// the backup and unchanged.
TEST(ContactsRun, EveryCardFileLeftOutOfTheBackupIsNamed) {
    ContactsRig rig;
    auto card = [](const std::string& family, const std::string& phone) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";Oswin;;;\r\nFN:Oswin " + family + "\r\nTEL:" + phone +
               "\r\nEND:VCARD\r\n";
    };
    // These two bytes are the little-endian UTF-16 byte order mark. A zero byte after each
    // character then makes "B" into 42 00, which is right only because this card is pure ASCII.
    std::string wide = "\xFF\xFE";
    for (char c : card("Wide", "+43 1 555")) wide += std::string{c, '\0'};
    std::string noise(900, '\0');
    // The bytes look random but are the same in each run: index 0 gives 0x00 and index 1 gives
    // 0xEF.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 11);
    rig.tmp.writeFile("book/a.vcf", card("Br\u00fcckl", "+43 664 1234567"));
    rig.tmp.writeFile("book/b.vcf", card("Brueckl", "0043 664 1234567"));
    rig.tmp.writeFile("book/wide.vcf", wide);
    rig.tmp.writeFile("book/work/noise.vcf", noise);
    rig.store = std::make_shared<FolderContactStore>((rig.tmp / "book").string());
    auto model = rig.ready();
    EXPECT_EQ(model->contactCount(), 2);
    for (const char* file : {"wide.vcf: in UTF-16, not UTF-8", "work/noise.vcf: not text"}) {
        EXPECT_FALSE(
            rig.log.linesStartingWith("contacts: could not read " + (rig.tmp / "book").string() + "/" + file).empty())
            << file;
    }
    rig.log.clear();
    model->setAll(true);
    rig.run(*model);
    ASSERT_TRUE(model->result() && model->result()->backup);
    EXPECT_EQ(model->result()->mergedGroups, 1);
    EXPECT_EQ(model->result()->unreadableFiles, (std::vector<std::string>{"wide.vcf", "work/noise.vcf"}));
    // While reading, the log puts the reason after a colon; the run's own line puts it in brackets
    // and adds what became of the file.
    EXPECT_FALSE(rig.log
                     .linesStartingWith("contacts: could not read " + (rig.tmp / "book/wide.vcf").string() +
                                        " (in UTF-16, not UTF-8): left out of the backup and unchanged")
                     .empty());
    // Both files must come through byte for byte, as neither has a copy in the backup.
    EXPECT_EQ(daziru::test::readFile(rig.tmp / "book/wide.vcf"), wide);
    EXPECT_EQ(daziru::test::readFile(rig.tmp / "book/work/noise.vcf"), noise);
}

// A card file's name is bytes: one that is not UTF-8 (as a Latin-1 system writes "M\u00fcller"), one
// with a line break and one that begins with a dash are each merged in a group and deleted as a
// faulty card like any other, and the run goes to its end.
TEST(ContactsRun, CardFilesOfAnyNameAreMergedAndDeleted) {
    auto card = [](const std::string& family, const std::string& phone) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";Oswin;;;\r\nFN:Oswin " + family + "\r\nTEL:" + phone +
               "\r\nEND:VCARD\r\n";
    };
    // With neither name nor number this card is listed among the issues. The same text is looked
    // for in the backup at the end.
    const std::string empty = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nEND:VCARD\r\n";
    // The hex escape in the first name ends at the "l", which is no hex digit, so it yields the
    // single byte FC, which cannot occur in UTF-8.
    for (std::string name : {std::string("M\xfcller.vcf"), std::string("new\nline.vcf"), std::string("-dash.vcf")}) {
        SCOPED_TRACE(name);
        ContactsRig rig;
        rig.tmp.writeFile("book/a.vcf", card("Br\u00fcckl", "+43 664 1234567"));
        rig.tmp.writeFile("book/" + name, card("Brueckl", "0043 664 1234567"));
        // The same name in a subfolder is a second card, so one run covers the name both in a
        // merge and in a deletion.
        rig.tmp.writeFile("book/work/" + name, empty);
        rig.store = std::make_shared<FolderContactStore>((rig.tmp / "book").string());
        auto model = rig.ready();
        ASSERT_EQ(model->contactCount(), 3);
        ASSERT_EQ(model->groups().size(), 1u);
        model->setAll(true);
        model->setTab(ContactsTab::issues);
        model->setAll(true);
        rig.log.clear();
        rig.run(*model);
        ASSERT_TRUE(model->result() && model->result()->backup);
        const ContactsResult& result = *model->result();
        EXPECT_FALSE(result.stopped()) << result.stopReason;
        EXPECT_EQ(result.mergedGroups, 1);
        // One card goes in the merge and one as faulty, which leaves one of the three.
        EXPECT_EQ(result.removedContacts, 2);
        EXPECT_EQ(result.skippedGroups, 0);
        EXPECT_TRUE(rig.log.linesStartingWith("contacts: cleanup stopped").empty());
        EXPECT_EQ(model->contactCount(), 1);
        EXPECT_FALSE(fs::exists(rig.tmp / "book" / "work" / name)) << "the faulty card is deleted";
        EXPECT_FALSE(fs::exists(rig.tmp / "book/.daziru-journal"));
        std::string backup = daziru::test::readFile(*result.backup);
        // The backup holds the cards as they were before the run: the number in its old spelling
        // and the faulty card unchanged to the byte.
        EXPECT_NE(backup.find("0043 664 1234567"), std::string::npos);
        EXPECT_NE(backup.find(empty), std::string::npos);
    }
}

TEST(ContactsRun, DrawsTheGroupsAtTheirPace) {
    // 12 groups still go at the slow pace and 13 at the fast one, so the two counts pin the limit.
    // With 0 only the deletion is left.
    for (int count : {0, 12, 13}) {
        ContactsRig rig;
        std::vector<ContactSnapshot> cards;
        for (int i = 0; i < count; ++i) {
            // Starting at 10 keeps the ending at two digits, so the numbers are equally long and
            // each pair has its own.
            std::string phone = "+43 664 10000" + std::to_string(10 + i);
            cards.push_back(person("a" + std::to_string(i), "Name" + std::string(1, char('A' + i)), "Pair", phone));
            cards.push_back(person("b" + std::to_string(i), "Name" + std::string(1, char('A' + i)), "Pair", phone));
        }
        cards.push_back(person("lone", "", "")); // an empty card: there is always something to choose
        rig.store = std::make_shared<MemoryContactStore>(cards);
        auto model = rig.ready();
        ASSERT_EQ(model->selection().groups().size(), std::size_t(count));
        model->setTab(ContactsTab::issues);
        model->setAll(true);
        // Asks and confirms by hand in place of rig.run, so that the loop can look at the model
        // between timers.
        model->requestCleanup();
        double start = rig.scheduler.now();
        rig.ticks.clear();
        std::size_t drawnAtMost = 0;
        model->confirmCleanup();
        // The limit of 10 s on the scheduler's clock ends the loop if the phase does not change.
        // Settling comes first in each round, so fused() is read after the due work and before
        // time moves on.
        while (model->phase().kind == ContactsPhase::Kind::working && rig.scheduler.now() < start + 10) {
            rig.scheduler.settle();
            drawnAtMost = std::max(drawnAtMost, model->fused().size());
            rig.scheduler.advanceToNextTimer();
        }
        rig.scheduler.settle();
        ASSERT_EQ(rig.ticks.size(), std::size_t(count));
        double pause = count < 13 ? 0.22 : 0.09;
        for (std::size_t i = 1; i < rig.ticks.size(); ++i) EXPECT_NEAR(rig.ticks[i] - rig.ticks[i - 1], pause, 1e-9);
        // The run takes one pause for each group plus 0.9 s: 0.9 s for none, 12 * 0.22 + 0.9 =
        // 3.54 s, and 13 * 0.09 + 0.9 = 2.07 s.
        EXPECT_NEAR(rig.scheduler.now() - start, count * pause + 0.9, 1e-9) << count;
        EXPECT_EQ(drawnAtMost, std::size_t(count));
        EXPECT_EQ(model->result()->mergedGroups, count);
        // One card from each pair, and the empty one.
        EXPECT_EQ(model->result()->removedContacts, count + 1);
    }
}
