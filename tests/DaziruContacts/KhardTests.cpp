// The folder store beside khard, a real client of the same layout.

#include "DaziruContacts/ContactCleanupAnalyzer.h"
#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/MergeExecutor.h"
#include "DaziruContacts/SystemContactStore.h"
#include "tests/Support/TempDir.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::contacts;
using daziru::test::readFile;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The paths are our own temporary folder's: no outside text reaches the command.
std::string run(const std::string& command) {
    // The captured text is all a caller gets: an empty string stands for a pipe that could not be
    // opened as well as for a silent command, and the exit status from pclose is dropped. The
    // tests therefore have to judge a khard call by its output or by the files it leaves.
    std::string output;
    // Standard error is joined to standard output so that khard's complaints land in the text the
    // assertions print on failure.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), got);
    ::pclose(pipe);
    return output;
}

} // namespace

// Khard adds a third card to two cards of one person, the store merges those two, and khard is
// then asked what it sees. This checks the shared folder in both directions: the store reads
// khard's file, and khard reads the store's.
TEST(Khard, ListsTheMergedCardAndKeepsItsOwnCardsByteForByte) {
    if (::access("/usr/bin/khard", X_OK) != 0) GTEST_SKIP() << "khard is not installed";
    TempDir tmp;
    fs::path root = tmp / "contacts";
    // The two cards are duplicates by number: under region AT, 0664 1234567 and +43 664 1234567
    // both read as +436641234567. Each card also holds something the other lacks, the note here
    // and the home number there, so a lost field shows up at the end.
    tmp.writeFile("contacts/oswin-1.vcf",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:oswin-1\r\nN:Brückl;Oswin;;;\r\nFN:Oswin Brückl\r\n"
                  "TEL;TYPE=cell:0664 1234567\r\nNOTE:first\r\nEND:VCARD\r\n");
    tmp.writeFile("contacts/oswin-2.vcf",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:oswin-2\r\nN:Brueckl;Oswin;;;\r\nFN:Oswin Brueckl\r\n"
                  "TEL;TYPE=cell:+43 664 1234567\r\nTEL;TYPE=home:01 2345678\r\nEND:VCARD\r\n");
    // Both editors are /bin/false, so a khard command that tried to open one would fail at once
    // instead of waiting for input.
    tmp.writeFile("khard.conf",
                  "[addressbooks]\n[[book]]\npath = " + root.string() +
                      "\n[general]\ndefault_action = list\neditor = /bin/false\nmerge_editor = /bin/false\n"
                      "[contact table]\nshow_uids = yes\n[vcard]\nskip_unparsable = yes\n");
    tmp.writeFile("new.yaml",
                  "First name: Ilse\nLast name: Zell\nOrganisation: Zell GmbH\nPhone:\n    cell: 0664 7654321\n"
                  "Email:\n    work: ilse@example.org\nNote: Eine Notiz\nBirthday: 1980-05-03\n");
    std::string khard = "/usr/bin/khard -c " + (tmp / "khard.conf").string();
    // The output is ignored here. If khard fails to create the card, the count of three below
    // stops the test.
    run(khard + " new -a book -i " + (tmp / "new.yaml").string());

    SystemContactStore store(root.string());
    auto cards = store.fetchAllContacts();
    ASSERT_EQ(cards.size(), 3u);
    // Khard picks the file name of its new card, so the test finds the card by given name. The
    // identifier is the file name inside the folder, as the path root / ilse shows.
    std::string ilse;
    for (const auto& card : cards)
        if (card.givenName == "Ilse") ilse = card.identifier;
    ASSERT_FALSE(ilse.empty());
    VCard written = store.readCard(ilse);
    EXPECT_EQ(written.serialized(), readFile(root / ilse)) << "khard's card reads back byte for byte";
    // Applying a card's own snapshot back to it must count as no change, so the round trip through
    // the snapshot may not mark fields it merely copied.
    ContactsFrameworkAdapter::apply(ContactsFrameworkAdapter::snapshot(written, ilse), written);
    EXPECT_FALSE(written.changed);

    ContactCleanupAnalyzer analyzer(PhoneNumberNormalizer::forRegionCode("AT"), {4, 3});
    auto report = analyzer.analyze(cards, {});
    auto plans = report.preselectedSuggestions();
    // One plan, for the Oswin pair; Ilse's number 0664 7654321 matches neither card and she must
    // stay out of it.
    ASSERT_EQ(plans.size(), 1u);
    auto backup =
        ContactBackupWriter().writeBackup(store, (tmp / "backups").string(), std::chrono::system_clock::now());
    // This local hides the helper of the same name, which is why the khard calls below are written
    // ::run.
    auto run = MergeExecutor(store).execute(plans, backup);
    ASSERT_EQ(run.mergedCount(), 1) << run.entries[0].outcome.description();
    std::string survivor = run.entries[0].outcome.survivor;
    std::string removed = run.entries[0].outcome.removed.at(0);

    // The files are named after their UIDs.
    std::string list = ::run(khard + " list --parsable");
    // Dropping four characters removes ".vcf" and leaves the UID, for example oswin-1. The tab
    // after it makes the match end at the column, so a longer UID with the same start would not
    // pass.
    EXPECT_NE(list.find(survivor.substr(0, survivor.size() - 4) + "\t"), std::string::npos) << list;
    EXPECT_EQ(list.find(removed.substr(0, removed.size() - 4) + "\t"), std::string::npos) << list;
    EXPECT_NE(list.find("\tIlse Zell\t"), std::string::npos) << list;
    std::string shown = ::run(khard + " show --format yaml " + survivor.substr(0, survivor.size() - 4));
    // Of the two spellings of the shared number the international one is expected to stay, and the
    // home number comes from oswin-2 while the note comes from oswin-1.
    EXPECT_NE(shown.find("+43 664 1234567"), std::string::npos) << shown;
    EXPECT_NE(shown.find("01 2345678"), std::string::npos) << shown;
    EXPECT_NE(shown.find("first"), std::string::npos) << "the survivor's note" << shown;
}

// The anniversary sits on the card that is merged away, so it must be written into the survivor in
// a form khard still reads as an anniversary.
TEST(Khard, AMergedAwayAnniversaryStaysAnAnniversary) {
    if (::access("/usr/bin/khard", X_OK) != 0) GTEST_SKIP() << "khard is not installed";
    for (std::string version : {"3.0", "4.0"}) {
        TempDir tmp;
        fs::path root = tmp / "contacts";
        // This card has the full given name, a company, a title and an e-mail address, which makes
        // it the survivor over "I. Zell". The shared number 0664 7654321 is what pairs them.
        tmp.writeFile("contacts/ilse-1.vcf",
                      "BEGIN:VCARD\r\nVERSION:" + version +
                          "\r\nUID:ilse-1\r\nN:Zell;Ilse;;;\r\nFN:Ilse Zell\r\nORG:Zell GmbH\r\n"
                          "TITLE:Chefin\r\nTEL;TYPE=cell:+43 664 7654321\r\nEMAIL;TYPE=work:ilse@example.org\r\n"
                          "END:VCARD\r\n");
        // Each vCard version gets its own property and date form; 20100612 and 2010-06-12 must
        // both come out of khard as 2010-06-12.
        std::string anniversary = version == "4.0" ? "ANNIVERSARY:20100612" : "X-ANNIVERSARY:2010-06-12";
        tmp.writeFile("contacts/ilse-2.vcf", "BEGIN:VCARD\r\nVERSION:" + version +
                                                 "\r\nUID:ilse-2\r\nN:Zell;I.;;;\r\nFN:I. Zell\r\n"
                                                 "TEL:0664 7654321\r\n" +
                                                 anniversary + "\r\nEND:VCARD\r\n");
        // Mode 0640 is set after the file is written. A merge that replaced the file with a newly
        // created one and did not copy the mode would be noticed below.
        fs::permissions(root / "ilse-1.vcf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        tmp.writeFile("khard.conf", "[addressbooks]\n[[book]]\npath = " + root.string() +
                                        "\n[general]\ndefault_action = list\neditor = /bin/false\n"
                                        "merge_editor = /bin/false\n[vcard]\nskip_unparsable = yes\n");
        SystemContactStore store(root.string());
        ContactCleanupAnalyzer analyzer(PhoneNumberNormalizer::forRegionCode("AT"), {4, 3});
        auto plans = analyzer.analyze(store.fetchAllContacts(), {}).preselectedSuggestions();
        ASSERT_EQ(plans.size(), 1u);
        auto backup =
            ContactBackupWriter().writeBackup(store, (tmp / "backups").string(), std::chrono::system_clock::now());
        auto merge = MergeExecutor(store).execute(plans, backup);
        ASSERT_EQ(merge.mergedCount(), 1) << merge.entries[0].outcome.description();
        // The test is worthless if the other card survives, because the date would then not have
        // to move; hence an assertion that stops here.
        ASSERT_EQ(merge.entries[0].outcome.survivor, "ilse-1.vcf") << "the anniversary comes from the removed card";
        std::string shown = run("/usr/bin/khard -c " + (tmp / "khard.conf").string() + " show --format yaml ilse-1");
        EXPECT_NE(shown.find("Anniversary: '2010-06-12'"), std::string::npos) << version << "\n" << shown;
        // The mask keeps the nine read, write and execute bits and leaves out set-id and sticky
        // bits.
        EXPECT_EQ(fs::status(root / "ilse-1.vcf").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << "the merged file keeps its mode";
        // The date must not be stored as a generic labelled date either, even if khard showed it.
        EXPECT_EQ(readFile(root / "ilse-1.vcf").find("X-ABDATE"), std::string::npos);
    }
}
