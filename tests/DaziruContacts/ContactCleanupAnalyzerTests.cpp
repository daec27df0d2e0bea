/*
 * Pins down which contact cards are flagged as empty, unreachable or oddly named, and how an
 * analysis report brings those issues together with duplicate groups and merge suggestions. Cards
 * are either built in memory or read from vCard text and turned into snapshots, then handed to the
 * finder or the analyzer. The expected lists fix the order of the results as well as their
 * content, and issue kinds are compared by their raw text, so those strings are part of the tested
 * behaviour.
 */
#include "DaziruContacts/ContactCleanupAnalyzer.h"
#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/VCard.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace daziru::contacts;

namespace {

// Everything but the identifier may be left out, so a test names just the fields that matter to
// it. Phones and e-mails get no label.
ContactSnapshot analyzedCard(std::string id, std::string given = "", std::string family = "",
                             std::vector<std::string> phones = {}, std::vector<std::string> emails = {}) {
    ContactSnapshot contact;
    contact.identifier = std::move(id);
    contact.givenName = std::move(given);
    contact.familyName = std::move(family);
    for (auto& phone : phones) contact.phoneNumbers.push_back({std::nullopt, phone});
    for (auto& email : emails) contact.emailAddresses.push_back({std::nullopt, email});
    return contact;
}

} // namespace

TEST(ContactIssueFinder, FindsEmptyUnreachableAndMisnamedCards) {
    // The e-mail address sits in the nickname, not in the e-mail list, so the card is unreachable
    // and badly named at once and yields two issues.
    ContactSnapshot byMail = analyzedCard("m");
    byMail.nickname = "oswin@example.org";
    // A phone entry holding just a line feed still counts as a phone: "lf" gets no issue below,
    // while the entries of "e", blank or made of spaces and a tab, count as nothing.
    ContactSnapshot lineFeed = analyzedCard("lf", "Oswin", "", {"\n"});
    std::vector<ContactSnapshot> cards = {
        analyzedCard("e", "", "", {"", "  \t"}),
        lineFeed,
        analyzedCard("mailOnly", "", "", {}, {"a@example.org"}),
        byMail,
        analyzedCard("phone", "+43 664 1234567", "", {"1"}),
        analyzedCard("short", "+43 12", "", {"1"}),
        analyzedCard("fine", "Oswin", "Brückl", {"0664 1234567"}),
    };
    auto issues = ContactIssueFinder().findIssues(cards);
    std::vector<std::string> ids;
    for (const auto& issue : issues) ids.push_back(issue.id());
    // An id is the raw kind, a colon and the card's identifier. Issues follow card order, and
    // within "m" the missing contact data comes before the name. "mailOnly" shows that a nameless
    // card with an address is no issue, and "short" that "+43 12" is too short to pass for a phone
    // number.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"empty:e", "noPhoneOrEmail:m", "nameIsEmail:m", "nameIsPhoneNumber:phone"}));
    EXPECT_EQ(nlohmann::json(issues[0]).get<ContactIssue>(), issues[0]);
    // Raw values are matched with their case: "empty" is the known spelling, "Empty" gives
    // nothing.
    EXPECT_EQ(contactIssueKindFromRawValue("Empty"), std::nullopt);

    // Phone-like names are read the Austrian way whatever the analyzer's region.
    ContactCleanupAnalyzer american(PhoneNumberNormalizer::forRegionCode("US"), {4, 3});
    auto report = american.analyze({analyzedCard("n", "0664 1234567", "", {"1"})}, {});
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.issues[0].kind, ContactIssueKind::nameIsPhoneNumber);
}

TEST(ContactCleanupAnalyzer, ReportsGroupsSuggestionsAndPreselection) {
    ContactCleanupAnalyzer analyzer(PhoneNumberNormalizer::forRegionCode("AT"), {4, 3});
    auto empty = analyzer.analyze({}, {});
    // No cards must give the same report as a default-constructed one, with no leftover counts or
    // entries.
    EXPECT_EQ(empty, ContactCleanupReport{});
    EXPECT_TRUE(empty.preselectedSuggestions().empty());

    // "a" and "b" meet by name alone, since "ü" and "ue" give the same key; "c" and "d" meet by
    // one number in national and international form. The last card repeats the identifier "c".
    std::vector<ContactSnapshot> cards = {
        analyzedCard("a", "Oswin", "Brückl"),
        analyzedCard("b", "Oswin", "Brueckl"), // same name only
        analyzedCard("c", "Ilse", "Zell", {"0664 1111111"}),
        analyzedCard("d", "I.", "Zell", {"+43 664 1111111"}), // preselected
        analyzedCard("c", "Repeat"),
    };
    auto report = analyzer.analyze(cards, {});
    // The repeated card is counted here, although it joins no group.
    EXPECT_EQ(report.contactCount, 5);
    ASSERT_EQ(report.groups.size(), 2u);
    // The confident group comes first even though the cards of the name-only group stand earlier
    // in the input.
    EXPECT_EQ(report.groups[0].id, "duplicate:c|d");
    EXPECT_EQ(report.suggestions.size(), 2u);
    auto preselected = report.preselectedSuggestions();
    ASSERT_EQ(preselected.size(), 1u);
    EXPECT_EQ(preselected[0].groupID, "duplicate:c|d");
    EXPECT_EQ(preselected[0].survivorIdentifier, "c");
}

// A card's name as its file gives it, and whether a nameless card holds anything: only a card
// without name, phone, e-mail, address and note is empty.
TEST(ContactIssueFinder, NamesCardsByTheirFormattedNameAndCallsNoCardWithContentEmpty) {
    // One row: the vCard lines placed between the fixed header and END, the display name expected,
    // and the raw issue kinds in order. Each line must bring its own line break, or END would run
    // into it.
    struct Case {
        std::string lines;
        std::string name;
        std::vector<std::string> issues;
    };
    // Chinese and Korean names from N are shown family name first without a space, "Zell;Ilse" as
    // "Ilse Zell". The last three rows have no name: an address or a note saves the card from
    // being empty, but an ADR of bare separators and a TITLE do not.
    const std::vector<Case> cases = {
        {"FN:Chen Wei\r\n", "Chen Wei", {"noPhoneOrEmail"}},
        {"N:;;;;\r\nFN:李雷\r\nTEL:0664 1234567\r\n", "李雷", {}},
        {"N:李;雷;;;\r\nFN:李雷\r\n", "李雷", {"noPhoneOrEmail"}},
        {"N:김;민수;;;\r\nFN:김민수\r\n", "김민수", {"noPhoneOrEmail"}},
        {"N:Zell;Ilse;;;\r\nFN:Ilse Zell\r\n", "Ilse Zell", {"noPhoneOrEmail"}},
        {"FN:Zell GmbH\r\nORG:Zell GmbH\r\n", "Zell GmbH", {"noPhoneOrEmail"}},
        {"X-ADDRESSBOOKSERVER-KIND:org\r\nFN:Pfeil KG\r\n", "Pfeil KG", {"noPhoneOrEmail"}},
        {"FN:oswin@example.org\r\n", "oswin@example.org", {"noPhoneOrEmail", "nameIsEmail"}},
        {"FN: \r\nADR:;;Hauptstraße 1;Wien;;1010;Österreich\r\n", "", {"noPhoneOrEmail"}},
        {"FN:\r\nNOTE:Der Nachbar von oben\r\n", "", {"noPhoneOrEmail"}},
        {"FN:\r\nADR:;;;;;;\r\nTITLE:Koch\r\n", "", {"empty"}},
    };
    for (const Case& row : cases) {
        auto read = readVCards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + row.lines + "END:VCARD\r\n");
        ASSERT_EQ(read.cards.size(), 1u) << row.lines << read.error;
        ContactSnapshot card = ContactsFrameworkAdapter::snapshot(read.cards[0], "x.vcf");
        EXPECT_EQ(card.displayName(), row.name) << row.lines;
        std::vector<std::string> kinds;
        for (const auto& issue : ContactIssueFinder().findIssues({card})) kinds.emplace_back(rawValue(issue.kind));
        EXPECT_EQ(kinds, row.issues) << row.lines;
        // A card named by FN alone is written back without changing its name.
        VCard again = read.cards[0];
        // The snapshot has not been edited since it was taken, so applying it must find nothing to
        // write.
        ContactsFrameworkAdapter::apply(card, again);
        EXPECT_FALSE(again.changed) << row.lines;
    }
    // A name set anew is written family name first in the script that writes it so.
    ContactSnapshot chosen;
    chosen.givenName = "雷";
    chosen.familyName = "李";
    EXPECT_NE(ContactsFrameworkAdapter::vCardText(chosen).find("FN:李雷\r\n"), std::string::npos);
}
