/*
 * Runs planned merges against a contact store in memory and checks what is reported and what is
 * left in the store. Cards are planned with MergePlanner, the store is backed up, and the executor
 * then gets the plans together with that backup, without which it refuses to work. Plans hold
 * copies of the cards, so a test can edit the store after planning to play a change made in
 * between. Refused or half-done saves are produced through the store's beforeApply hook, which
 * runs ahead of a save and may throw.
 */
#include "DaziruContacts/MemoryContactStore.h"
#include "DaziruContacts/MergeExecutor.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::contacts;
using daziru::test::TempDir;

namespace {

// Phones are added without a label. The caller chooses the identifier, so outcomes can be compared
// with literal ids.
ContactSnapshot phoneCard(std::string id, std::string given, std::string family, std::vector<std::string> phones = {}) {
    ContactSnapshot contact;
    contact.identifier = std::move(id);
    contact.givenName = std::move(given);
    contact.familyName = std::move(family);
    for (auto& phone : phones) contact.phoneNumbers.push_back({std::nullopt, phone});
    return contact;
}

// Region AT makes 0664 1234567 and +43 664 1234567 the same number. The result describes the
// members as they were passed in, not as the store holds them later.
MergeSuggestion plan(const std::vector<ContactSnapshot>& members, std::string group = "g") {
    return MergePlanner(PhoneNumberNormalizer::forRegionCode("AT")).suggestion(group, members);
}

// A constant time gives repeated backups the same base name, which the test of numbered file names
// depends on.
std::chrono::system_clock::time_point someTime() { return std::chrono::system_clock::from_time_t(1700000000); }

} // namespace

// Three backups at the same moment want the same name, so the writer has to number them instead of
// replacing the first. The two failures after that differ by code: nothing to back up, and a
// folder that cannot be made.
TEST(ContactBackupWriter, WritesNewFilesAndNeverOverwrites) {
    TempDir tmp;
    MemoryContactStore store({phoneCard("a", "Oswin", "Brückl", {"0664 1234567"})});
    ContactBackupWriter writer;
    // Nothing in the test creates this nested folder, so the writer has to make both levels. The
    // space in its name is part of the check.
    std::string folder = (tmp / "Documents/VuzavoVuzeraz Backups").string();
    auto first = writer.writeBackup(store, folder, someTime());
    auto second = writer.writeBackup(store, folder, someTime());
    auto third = writer.writeBackup(store, folder, someTime());
    EXPECT_EQ(first.contactCount, 1);
    EXPECT_EQ(first.createdAt, someTime());
    // Cutting ".vcf" gives the stem; with stem S the files must be S.vcf, S-2.vcf and S-3.vcf,
    // counting from 2.
    std::string base = first.url.substr(0, first.url.size() - 4);
    EXPECT_NE(first.url.find("/Contacts-Backup-20"), std::string::npos);
    EXPECT_EQ(second.url, base + "-2.vcf");
    EXPECT_EQ(third.url, base + "-3.vcf");
    EXPECT_NE(daziru::test::readFile(first.url).find("TEL:0664 1234567"), std::string::npos);
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 3u) << "no temporary file left";

    // An empty store is refused before the folder is created, which the exists check afterwards
    // proves.
    MemoryContactStore empty;
    std::string unused = (tmp / "unused").string();
    try {
        writer.writeBackup(empty, unused, someTime());
        // Reached when no exception came, so a silent success fails the test. An exception of
        // another type leaves the try block and fails it too.
        FAIL();
    } catch (const ContactCleanupError& error) {
        EXPECT_EQ(error.code(), ContactCleanupError::Code::backupEmpty);
    }
    EXPECT_FALSE(std::filesystem::exists(unused));
    // A plain file stands where a parent folder is needed. This fails for every user, even root,
    // which a folder without write permission would not.
    tmp.writeFile("file", "x");
    try {
        writer.writeBackup(store, (tmp / "file/below").string(), someTime());
        FAIL();
    } catch (const ContactCleanupError& error) {
        EXPECT_EQ(error.code(), ContactCleanupError::Code::backupNotWritable);
    }
}

// A backup is refused when it claims no cards or when its file does not exist, and the refusal
// comes before the store is touched.
TEST(MergeExecutor, RefusesToWorkWithoutABackup) {
    TempDir tmp;
    MemoryContactStore store({phoneCard("a", "Oswin", "Brückl"), phoneCard("b", "Oswin", "Brückl")});
    MergeExecutor executor(store);
    auto backup = ContactBackupWriter().writeBackup(store, tmp.path().string(), someTime());
    ContactBackup noCards = backup;
    noCards.contactCount = 0;
    ContactBackup gone = backup;
    gone.url = (tmp / "gone.vcf").string();
    for (const ContactBackup& bad : {noCards, gone}) {
        EXPECT_THROW(executor.execute({plan(store.cards())}, bad), ContactCleanupError);
        // The counter is still 0 although a backup was written from this store, so the count
        // covers the executor's reading and not the writer's.
        EXPECT_EQ(store.fetchCount, 0) << "nothing read";
        EXPECT_EQ(store.applyCount, 0);
    }
    // With a good backup and no suggestions the run succeeds with an empty report. The store is
    // still read once, which brings the count from 0 to 1.
    auto report = executor.execute({}, backup);
    EXPECT_TRUE(report.entries.empty());
    EXPECT_EQ(report.mergedCount(), 0);
    EXPECT_EQ(store.fetchCount, 1);
}

// One run holds a suggestion for each kind of outcome. The report must have one entry per
// suggestion in the order given, and a skipped or failed one may not stop those after it.
TEST(MergeExecutor, MergesStillValidSuggestionsOneAfterAnother) {
    TempDir tmp;
    auto a = phoneCard("a", "Oswin", "Brückl", {"0664 1234567"}),
         b = phoneCard("b", "Oswin", "Brueckl", {"+43 664 1234567"});
    auto c = phoneCard("c", "Ilse", "Zell", {"01 1234567"}), d = phoneCard("d", "Ilse", "Zell");
    auto e = phoneCard("e", "Theo", "Pfeil"), f = phoneCard("f", "Theo", "Pfeil"), g = phoneCard("g", "Greta", "Zell");
    auto h = phoneCard("h", "Karl", "Moser"), i = phoneCard("i", "Karl", "Moser");
    MemoryContactStore store({a, b, c, d, e, f, g, h, i});
    auto backup = ContactBackupWriter().writeBackup(store, tmp.path().string(), someTime());

    auto ab = plan({a, b}, "ab");
    // Listing b first settles the expected reason: b was deleted by the first merge, so its
    // absence is found before the state of a matters.
    auto bOnly = plan({b, a}, "again"); // shares both cards with the first: skipped afterwards
    auto nothing = plan({c, d}, "nothing");
    // The survivor is the sole card to remove, so no deletion is left and the suggestion is
    // skipped. Cards c and d stay untouched for the last suggestion.
    nothing.removedIdentifiers = {nothing.survivorIdentifier};
    auto changed = plan({e, f}, "changed");
    // The cards keep their order of insertion, so index 4 is e. Its plan was made a line earlier
    // and still holds e without a job title.
    store.cards()[4].jobTitle = "Koch"; // e edited after the analysis
    auto missing = plan({g, phoneCard("zz", "Greta", "Zell")}, "missing");
    auto failing = plan({h, i}, "failing");
    auto cd = plan({c, d}, "cd");
    // Any save that updates h is refused. That includes one that carries all valid merges
    // together, so ab and cd can succeed only by being saved apart from it.
    store.beforeApply = [](const ContactChangeBatch& batch) {
        for (const auto& update : batch.updates)
            if (update.contact.identifier == "h") throw ContactStoreError(5, "refused(\"h\")");
    };

    MergeExecutor executor(store);
    auto report = executor.execute({ab, bOnly, nothing, changed, missing, failing, cd}, backup);
    ASSERT_EQ(report.entries.size(), 7u);
    EXPECT_EQ(report.entries[0].outcome, MergeOutcome::mergedInto("a", {"b"}));
    EXPECT_EQ(report.entries[1].outcome, MergeOutcome::skippedFor(MergeSkipReason::contactMissing))
        << "its first card, b, is gone";
    EXPECT_EQ(report.entries[2].outcome, MergeOutcome::skippedFor(MergeSkipReason::nothingToMerge));
    EXPECT_EQ(report.entries[3].outcome, MergeOutcome::skippedFor(MergeSkipReason::contactChanged));
    EXPECT_EQ(report.entries[4].outcome, MergeOutcome::skippedFor(MergeSkipReason::contactMissing));
    EXPECT_EQ(report.entries[5].outcome.which, MergeOutcome::Case::failed);
    // A failed entry must carry the store's own message and also say, card by card, whether the
    // cards of the merge were changed.
    EXPECT_NE(report.entries[5].outcome.diagnostic.find("refused(\"h\")"), std::string::npos);
    EXPECT_NE(report.entries[5].outcome.diagnostic.find("h unchanged, i unchanged"), std::string::npos);
    EXPECT_EQ(report.entries[6].outcome, MergeOutcome::mergedInto("c", {"d"}));
    EXPECT_EQ(report.mergedCount(), 2);
    // Nine cards less b and d; the failed and skipped suggestions removed none.
    EXPECT_EQ(store.cards().size(), 7u);
    EXPECT_EQ(report.entries[0].outcome.description(), R"(merged(survivor: "a", removed: ["b"]))");
    EXPECT_EQ(report.entries[2].outcome.description(), "skipped(MergeSkipReason.nothingToMerge)");
}

// The valid merges of a run are saved together, all or nothing; when that save is refused they
// are saved one by one, so one refused merge costs no other.
TEST(MergeExecutor, SavesARunsMergesTogetherAndFallsBackToOneByOne) {
    TempDir tmp;
    auto a = phoneCard("a", "Oswin", "Brückl"), b = phoneCard("b", "Oswin", "Brückl");
    auto c = phoneCard("c", "Ilse", "Zell"), d = phoneCard("d", "Ilse", "Zell");
    auto e = phoneCard("e", "Theo", "Pfeil"), f = phoneCard("f", "Theo", "Pfeil");
    // The first round accepts the joint save. The second refuses it and so forces the single
    // saves, and the result must be the same three merges.
    for (bool refuseTogether : {false, true}) {
        MemoryContactStore store({a, b, c, d, e, f});
        auto backup = ContactBackupWriter().writeBackup(store, tmp.path().string(), someTime());
        std::vector<ContactChangeBatch> saves;
        // The batch is recorded before the throw, so refused saves are counted as well.
        store.beforeApply = [&](const ContactChangeBatch& batch) {
            saves.push_back(batch);
            // The joint save has three updates and each later one has a single update, so this
            // test refuses just the joint save.
            if (refuseTogether && batch.updates.size() > 1) throw ContactStoreError(5, "refused");
        };
        auto report =
            MergeExecutor(store).execute({plan({a, b}, "ab"), plan({c, d}, "cd"), plan({e, f}, "ef")}, backup);
        EXPECT_EQ(report.mergedCount(), 3);
        EXPECT_EQ(report.entries[1].outcome, MergeOutcome::mergedInto("c", {"d"}));
        EXPECT_EQ(store.cards().size(), 3u);
        // One joint save when it is accepted; otherwise the refused one plus three single ones,
        // which makes 4.
        ASSERT_EQ(saves.size(), refuseTogether ? 4u : 1u);
        EXPECT_TRUE(saves[0].allOrNothing);
        // Deletions follow the order of the suggestions, ab, cd, ef.
        EXPECT_EQ(saves[0].deletions, (std::vector<std::string>{"b", "d", "f"}));
        if (refuseTogether) {
            // A single merge is saved without the all-or-nothing demand that the joint save makes.
            EXPECT_FALSE(saves[1].allOrNothing);
        }
    }
}

// Both suggestions keep a. When the first fails halfway, the second must be checked against the a
// now in the store and not against the one read at the start.
TEST(MergeExecutor, AFailedSaveThatChangedCardsIsSeenByLaterSuggestions) {
    TempDir tmp;
    auto a = phoneCard("a", "Oswin", "Brückl"), b = phoneCard("b", "Oswin", "Brückl"),
         c = phoneCard("c", "Oswin", "Brückl");
    MemoryContactStore store({a, b, c});
    auto backup = ContactBackupWriter().writeBackup(store, tmp.path().string(), someTime());
    auto first = plan({a, b}, "first");
    // Cards a and b are alike, so without this edit the merged card would equal a, the update
    // would change nothing and the second plan would still fit.
    first.merged.jobTitle = "Koch";
    auto second = plan({a, c}, "second");
    // The update lands, the deletion is refused: the store reports a failure after a change.
    store.beforeApply = [&](const ContactChangeBatch& batch) {
        // This matches a save that deletes b and nothing else; other saves pass through to the
        // store unhindered.
        if (batch.deletions == std::vector<std::string>{"b"}) {
            // The hook writes the updated a into the store itself, as the throw on the next line
            // keeps the normal save from happening.
            store.cards()[0] = batch.updates.front().contact;
            throw ContactStoreError(1, "deletions refused");
        }
    };
    auto report = MergeExecutor(store).execute({first, second}, backup);
    EXPECT_EQ(report.entries[0].outcome.which, MergeOutcome::Case::failed);
    // The diagnostic must name a as changed, where the earlier test with a clean refusal expects
    // "unchanged" for both cards.
    EXPECT_NE(report.entries[0].outcome.diagnostic.find("a changed"), std::string::npos);
    EXPECT_EQ(report.entries[1].outcome, MergeOutcome::skippedFor(MergeSkipReason::contactChanged))
        << "the rewritten survivor must not be overwritten by a plan made before";
}

TEST(MergeExecutor, ReportsTheNewIdentifierOfARecreatedSurvivor) {
    TempDir tmp;
    // This store stands for one that gives a rewritten card a new identifier. The report has to
    // name the card by the identifier it can be found under afterwards.
    struct Renaming : MemoryContactStore {
        using MemoryContactStore::MemoryContactStore;
        // The base class saves first; after that the front card is the survivor a, which is
        // renamed. The returned map leads from the old identifier to the new one, and the executor
        // must use it for the outcome.
        std::map<std::string, std::string> apply(const ContactChangeBatch& batch) override {
            MemoryContactStore::apply(batch);
            cards().front().identifier = "a2";
            return {{"a", "a2"}};
        }
    };
    auto a = phoneCard("a", "Oswin", "Brückl"), b = phoneCard("b", "Oswin", "Brückl");
    Renaming store({a, b});
    auto backup = ContactBackupWriter().writeBackup(store, tmp.path().string(), someTime());
    auto report = MergeExecutor(store).execute({plan({a, b})}, backup);
    EXPECT_EQ(report.entries[0].outcome, MergeOutcome::mergedInto("a2", {"b"}));
}

TEST(MergeExecutor, ChecksFaultyCardsBeforeDeletingThem) {
    TempDir tmp;
    // b, a card without phone or e-mail, survives a merge unchanged: it must not be deleted.
    auto a = phoneCard("a", "", ""), b = phoneCard("b", "Oswin", "Brückl"), c = phoneCard("c", "", ""),
         d = phoneCard("d", "Oswin", "Brückl");
    // The extra job title makes b the survivor over d. As d adds nothing, b looks exactly as it
    // did at analysis time, so comparing cards alone would not keep it from deletion.
    b.jobTitle = "Koch";
    MemoryContactStore store({a, b, c, d});
    auto backup = ContactBackupWriter().writeBackup(store, tmp.path().string(), someTime());
    MergeExecutor executor(store);
    auto run = executor.execute({plan({b, d})}, backup);
    ASSERT_EQ(run.mergedCount(), 1);
    // The merge removed d, the last card, so c is still at index 2.
    store.cards()[2].nickname = "edited"; // c, edited since the analysis
    // The arguments are the cards as analysed. The report of the merge run is passed along because
    // it is what shows that b has just absorbed another card.
    auto checked = executor.checkedDeletion({a, b, c}, &run);
    // Card a is unlike the others in that it is neither edited nor part of a merge, so it alone
    // may be deleted.
    EXPECT_EQ(checked.batch.deletions, std::vector<std::string>{"a"});
    EXPECT_EQ(checked.keptIdentifiers, (std::vector<std::string>{"b", "c"}));
}
