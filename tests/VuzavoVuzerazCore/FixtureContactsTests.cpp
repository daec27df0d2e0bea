/*
 * Checks the in-memory contact store and the fixed set of cards that stand in for an address book.
 * The first tests export and change small hand-made cards and compare the exact vCard text or the
 * cards left over. The last one runs the real cleanup analyzer over the fixture cards and checks
 * that the groups and issues they were built for are found. Editing a fixture card can therefore
 * break counts and groupings here.
 */
#include "DaziruContacts/ContactCleanupAnalyzer.h"
#include "VuzavoVuzeraz/Contacts/FixtureContactStore.h"
#include "VuzavoVuzeraz/Contacts/FixtureContacts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vuzavo;
using daziru::contacts::ContactChangeBatch;
using daziru::contacts::ContactDate;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::PostalAddressValue;

namespace {

// Only the identifier is set, so whatever else a test sees in the export comes from fields it
// filled itself.
ContactSnapshot card(std::string id) {
    ContactSnapshot snapshot;
    snapshot.identifier = std::move(id);
    return snapshot;
}

// Puts the one card into a store of its own, so the text holds no other card.
std::string exported(const ContactSnapshot& snapshot) {
    FixtureContactStore store({snapshot});
    return store.exportAllContactsAsVCard().data;
}

} // namespace

// Lines end in CRLF, and N and FN are written even for a card without a name, whereas fields such
// as ORG and BDAY appear only when there is something to write. An empty store gives empty text,
// not an empty card.
TEST(FixtureContactStore, WritesEachCardAsPlainVCard30) {
    EXPECT_EQ(exported(card("x")), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:\r\nEND:VCARD\r\n");
    EXPECT_EQ(FixtureContactStore({}).exportAllContactsAsVCard().contactCount, 0);
    EXPECT_TRUE(FixtureContactStore({}).exportAllContactsAsVCard().data.empty());

    struct Case {
        std::string organization, expected;
    } cases[] = {
        {"Back\\slash", "ORG:Back\\\\slash\r\n"},
        {"A;B,C", "ORG:A\\;B\\,C\r\n"},
        {"two\nlines", "ORG:two\\nlines\r\n"},
        {"cr\rstays: \u00e4", "ORG:cr\rstays: \u00e4\r\n"},
        {"   ", "ORG:   \r\n"},
        {"\\;", "ORG:\\\\\\;\r\n"},
    };
    // Backslash, semicolon, comma and newline are escaped, and a lone carriage return passes
    // through. The row with a backslash followed by a semicolon guards the order: were the
    // backslash escaped after the semicolon, the one just added would be doubled too. An
    // organization of three blanks is not empty and is written.
    for (const auto& c : cases) {
        ContactSnapshot withOrganization = card("o");
        withOrganization.organizationName = c.organization;
        std::string text = exported(withOrganization);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.organization << " -> " << text;
    }

    ContactSnapshot full = card("f");
    full.givenName = "Ann;a";
    full.familyName = "Zell";
    full.namePrefix = "Dr.";
    full.jobTitle = "Chefin";
    // The labels say work and home, yet both numbers are expected as TYPE=CELL: the export does
    // not carry the label over.
    full.phoneNumbers = {{"_$!<Work>!$_", "01 234"}, {"_$!<Home>!$_", "0664 1"}};
    full.emailAddresses = {{std::nullopt, "a@example.org"}};
    PostalAddressValue address;
    address.street = "Hauptstra\u00dfe 1";
    address.city = "Linz";
    address.postalCode = "4020";
    address.country = "\u00d6sterreich";
    // Set so that the expected ADR line shows its region field staying blank between the city and
    // the postal code. The "Dr." prefix is likewise absent from the expected N line.
    address.state = "O\u00d6";
    full.postalAddresses = {{std::nullopt, address}};
    // The fields are year, month and day. Without a year the date is written with two leading
    // dashes, as --07-01.
    full.birthday = ContactDate{std::nullopt, 7, 1};
    EXPECT_EQ(exported(full), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zell;Ann\\;a;;;\r\nFN:Ann\\;a Zell\r\n"
                              "TITLE:Chefin\r\nTEL;TYPE=CELL:01 234\r\nTEL;TYPE=CELL:0664 1\r\n"
                              "EMAIL;TYPE=INTERNET:a@example.org\r\n"
                              "ADR;TYPE=HOME:;;Hauptstra\u00dfe 1;Linz;;4020;\u00d6sterreich\r\nBDAY:--07-01\r\n"
                              "END:VCARD\r\n")
        << "FN is escaped too";
    // Year 1 is padded to four digits, month and day to two.
    full.birthday = ContactDate{1, 2, 3};
    EXPECT_NE(exported(full).find("BDAY:0001-02-03\r\n"), std::string::npos);
    // A missing month leaves no date to write, so the whole BDAY line is dropped although year and
    // day are known.
    full.birthday = ContactDate{1990, std::nullopt, 3};
    EXPECT_EQ(exported(full).find("BDAY"), std::string::npos);
}

TEST(FixtureContactStore, AppliesUpdatesInPlaceThenDeletions) {
    FixtureContactStore store({card("a"), card("b"), card("c")});
    ContactSnapshot merged = card("b");
    merged.givenName = "Merged";
    // The update for "zz" matches no card and must not add one; the deletion of "nobody" matches
    // none and is passed over. Of a, b and c, the changed b and the untouched c remain.
    store.apply(ContactChangeBatch{{{merged, std::nullopt, {}}, {card("zz"), std::nullopt, {}}}, {"a", "nobody"}});
    auto cards = store.fetchAllContacts();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].givenName, "Merged") << "the survivor keeps its place";
    EXPECT_EQ(cards[1].identifier, "c");
    // Updates are applied before deletions, so the deletion has the last word on a card named in
    // both.
    store.apply(ContactChangeBatch{{{card("c"), std::nullopt, {}}}, {"c"}});
    EXPECT_EQ(store.fetchAllContacts().size(), 1u) << "an update and a deletion of one card remove it";
    EXPECT_NE(store.exportAllContactsAsVCard().data.find("FN:Merged"), std::string::npos);
}

TEST(FixtureContacts, HoldTheRelationsOfTheCardTable) {
    const auto& cards = FixtureContacts::all();
    ASSERT_EQ(cards.size(), 48u);
    EXPECT_EQ(cards.front().identifier, "c01");
    EXPECT_EQ(cards.back().identifier, "c48");
    // The totals catch a number or address lost or added in the table, even where the grouping
    // below would not notice.
    std::size_t phones = 0, emails = 0, addresses = 0;
    for (const auto& c : cards) {
        phones += c.phoneNumbers.size();
        emails += c.emailAddresses.size();
        addresses += c.postalAddresses.size();
    }
    EXPECT_EQ(phones, 44u);
    EXPECT_EQ(emails, 8u);
    EXPECT_EQ(addresses, 3u);

    // The fixture numbers are read as Austrian ones; another region could normalise them
    // differently and change which cards share a number.
    daziru::contacts::ContactCleanupAnalyzer analyzer(daziru::contacts::PhoneNumberNormalizer::forRegionCode("AT"),
                                                      {4, 3});
    auto report = analyzer.analyze(cards, {});
    // Returns every group a card is in, since one card can belong to several. The pointers lead
    // into the report, which must stay alive and unchanged while they are used.
    auto groupOf = [&](const std::string& id) {
        std::vector<const daziru::contacts::DuplicateGroup*> found;
        for (const auto& group : report.groups)
            if (std::count(group.memberIdentifiers.begin(), group.memberIdentifiers.end(), id)) found.push_back(&group);
        return found;
    };
    // Sorts a copy, because the order inside a group is not part of what is checked.
    auto members = [](const daziru::contacts::DuplicateGroup* group) {
        auto ids = group->memberIdentifiers;
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    ASSERT_EQ(groupOf("c01").size(), 1u);
    EXPECT_EQ(members(groupOf("c01")[0]), (std::vector<std::string>{"c01", "c02", "c03", "c04"}));
    EXPECT_EQ(groupOf("c01")[0]->kind, DuplicateGroupKind::duplicate);
    EXPECT_TRUE(groupOf("c01")[0]->isPreselected);
    bool office = false;
    // Looks for one matching group among all those of c10, as the card may also be in groups of
    // another kind.
    for (auto* group : groupOf("c10"))
        office = office || (group->kind == DuplicateGroupKind::possiblySharedNumber &&
                            members(group) == std::vector<std::string>{"c10", "c11", "c12", "c13", "c14"});
    EXPECT_TRUE(office);
    for (std::string alone : {"c38", "c40", "c41", "c42", "c43", "c44", "c47", "c48"})
        EXPECT_TRUE(groupOf(alone).empty()) << alone;
    // Only membership in some group is checked here, not the partner or the kind of the group.
    for (std::string pair : {"c05", "c08", "c16", "c21", "c23", "c25", "c27", "c29", "c31", "c45"})
        EXPECT_FALSE(groupOf(pair).empty()) << pair;
    std::vector<std::string> issueCards;
    for (const auto& issue : report.issues) issueCards.push_back(issue.contactIdentifier);
    // Asks for at least one issue on each card; further issues and their kinds are left open.
    for (std::string faulty : {"c33", "c34", "c35", "c36", "c37"})
        EXPECT_TRUE(std::count(issueCards.begin(), issueCards.end(), faulty)) << faulty;
}
