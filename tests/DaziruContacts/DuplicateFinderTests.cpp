/*
 * Tests the duplicate finder twice over: with small address books whose groups are worked out by
 * hand, and with generated ones compared against the step-by-step reference. The hand-made cases
 * cover what ties cards together, when a number counts as a shared line, and how pairs marked as
 * never to be merged change the result. Groups are checked by id, kind and reasons, so their order
 * and the spelling of ids are fixed as well.
 */
#include "DaziruContacts/DuplicateFinder.h"
#include "tests/DaziruContacts/AddressBookGenerator.h"
#include "tests/DaziruContacts/DuplicateFinderOracle.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace daziru::contacts;

namespace {

// A key becomes a shared line from four cards with three family names on. The Austrian region lets
// "0664 …" and "+43 664 …" give the same key.
DuplicateFinder austrianFinder() {
    return DuplicateFinder(PhoneNumberNormalizer::forRegionCode("AT"), DuplicateFinderOptions{4, 3});
}

// The order of the cards and of their numbers is kept, since group order and member lists depend
// on it.
ContactSnapshot person(std::string id, std::string given, std::string family, std::vector<std::string> phones = {},
                       std::vector<std::string> emails = {}) {
    ContactSnapshot card;
    card.identifier = std::move(id);
    card.givenName = std::move(given);
    card.familyName = std::move(family);
    for (auto& phone : phones) card.phoneNumbers.push_back({std::nullopt, phone});
    for (auto& email : emails) card.emailAddresses.push_back({std::nullopt, email});
    return card;
}

std::vector<std::string> ids(const DuplicateGroup& group) { return group.memberIdentifiers; }

} // namespace

TEST(DuplicateFinder, TheWorkedHouseholdExample) {
    const std::string M = "0664 1234567", H = "01 5041234";
    // c1 and c2 meet by M in two spellings. c3 to c6 all hold H, and four cards with the family
    // names Brückl, Zell and Pfeil reach both thresholds, so H is a shared line.
    std::vector<ContactSnapshot> cards = {
        person("c1", "Oswin", "Brückl", {M}), person("c2", "Oswin", "Brueckl", {"+43 664 1234567"}),
        person("c3", "Ilse", "Brückl", {H}),  person("c4", "Karl", "Brückl", {H}),
        person("c5", "Greta", "Zell", {H}),   person("c6", "Theo", "Pfeil", {H}),
        person("c7", "Oswin", "Brückl"),
    };
    // The missing year fits 1980, so the birthday confirms the equal name and brings c7 to c1, and
    // through c1 to c2.
    cards[0].birthday = ContactDate{std::nullopt, 5, 3};
    cards[6].birthday = ContactDate{1980, 5, 3};

    auto groups = austrianFinder().findGroups(cards, IgnoreList());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, "duplicate:c1|c2|c7");
    EXPECT_EQ(groups[0].reasons, (std::set{DuplicateReason::sharedPhone, DuplicateReason::sameName}));
    EXPECT_EQ(groups[0].sharedPhoneNumbers, std::vector<std::string>{"+436641234567"});
    EXPECT_TRUE(groups[0].isPreselected);
    EXPECT_EQ(groups[1].id, "possiblySharedNumber:c3|c4|c5|c6");
    EXPECT_EQ(groups[1].reasons, (std::set{DuplicateReason::sharedPhone, DuplicateReason::differentNamesSameNumber}));
    EXPECT_EQ(groups[1].sharedPhoneNumbers, std::vector<std::string>{"+4315041234"});
    EXPECT_FALSE(groups[1].isPreselected);

    IgnoreList never;
    // c2 has no birthday to confirm c7 by, so c7 drops out. No name-only group appears either: c7
    // is refused there too, and what remains, c1 and c2, has been reported already.
    never.insert("c7", "c1");
    groups = austrianFinder().findGroups(cards, never);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, "duplicate:c1|c2");
    EXPECT_EQ(groups[1].kind, DuplicateGroupKind::possiblySharedNumber);
}

TEST(DuplicateFinder, SharedLinesAndNamesNeedTheirSecondFact) {
    auto finder = austrianFinder();
    const std::string N = "+43 1 2345678";
    // Three cards, or four with two family names: one person's number.
    auto groups =
        finder.findGroups({person("a", "A", "X", {N}), person("b", "B", "Y", {N}), person("c", "C", "Z", {N})}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, DuplicateGroupKind::duplicate);
    EXPECT_TRUE(groups[0].reasons.count(DuplicateReason::differentNamesSameNumber));

    // Two colleagues behind one company line.
    auto colleague = [&](std::string id, std::string given) {
        // Same family name and only two cards, so the thresholds are not met; the organisation on
        // both cards, together with two different given names, is what makes N a shared line.
        ContactSnapshot card = person(std::move(id), std::move(given), "Brückl", {N});
        card.organizationName = " Zell GmbH ";
        return card;
    };
    groups = finder.findGroups({colleague("a", "Ilse"), colleague("b", "Oswin")}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, DuplicateGroupKind::possiblySharedNumber);
    groups = finder.findGroups({colleague("a", "O."), colleague("b", "Oswin")}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, DuplicateGroupKind::duplicate) << "an initial is the same person";

    // Same name: confirmed by the birthday, else only offered.
    auto a = person("a", "Oswin", "Brückl"), b = person("b", "oswin", "BRUECKL");
    groups = finder.findGroups({a, b}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, DuplicateGroupKind::sameNameOnly);
    a.birthday = ContactDate{1980, 12, 24};
    // The same day without a year is enough to confirm, but a group without a common number or
    // e-mail stays unselected.
    b.birthday = ContactDate{std::nullopt, 12, 24};
    groups = finder.findGroups({a, b}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, DuplicateGroupKind::duplicate);
    EXPECT_EQ(groups[0].reasons, std::set{DuplicateReason::sameName});
    EXPECT_FALSE(groups[0].isPreselected);

    // Three of one name, two sharing an address: the pair, then all three as a possibility.
    auto c = person("c", "Oswin", "Brückl", {}, {"oswin@example.org"});
    auto d = person("d", "Oswin", "Brückl", {}, {"OSWIN@example.org "});
    auto e = person("e", "Oswin", "Brückl");
    groups = finder.findGroups({c, d, e}, {});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].reasons, (std::set{DuplicateReason::sharedEmail, DuplicateReason::sameName}));
    EXPECT_EQ(groups[0].sharedEmails, std::vector<std::string>{"oswin@example.org"});
    EXPECT_EQ(groups[1].id, "sameNameOnly:c|d|e");
}

TEST(DuplicateFinder, NeverMergePairsRepeatedCardsAndOrder) {
    auto finder = austrianFinder();
    const std::string N = "0664 7654321";
    IgnoreList never;
    never.insert("a", "b");
    // The only two holders may not merge, and the number is no shared line, so no weaker group
    // takes its place.
    auto groups = finder.findGroups({person("a", "A", "X", {N}), person("b", "B", "X", {N})}, never);
    EXPECT_TRUE(groups.empty());
    // a-c is tried before b-c, so c goes to a; b is then refused, because a is in that set.
    groups =
        finder.findGroups({person("a", "A", "X", {N}), person("b", "B", "X", {N}), person("c", "C", "X", {N})}, never);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"a", "c"}));

    // The second c07 is dropped together with its name. The id sorts the identifiers, while the
    // members keep the order of the input.
    groups = finder.findGroups(
        {person("c07", "A", "X", {N}), person("c01", "B", "Y", {N}), person("c07", "Z", "Z", {N})}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "duplicate:c01|c07");
    EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"c07", "c01"}));

    // Unmatchable numbers tie nothing, nor do bare-tag Google addresses.
    groups = finder.findGroups({person("a", "A", "X", {"112", "123456"}, {"+a@gmail.com"}),
                                person("b", "B", "Y", {"112", "123 456"}, {"+b@gmail.com"})},
                               {});
    EXPECT_TRUE(groups.empty());

    // A group must survive the way through JSON unchanged, and a reason the reader does not know
    // makes the whole group fail instead of being skipped.
    nlohmann::json written = finder.findGroups({person("a", "A", "X", {N}), person("b", "B", "X", {N})}, {}).front();
    EXPECT_EQ(written["kind"], "duplicate");
    EXPECT_EQ(written.get<DuplicateGroup>(),
              finder.findGroups({person("a", "A", "X", {N}), person("b", "B", "X", {N})}, {}).front());
    written["reasons"].push_back("sameBirthday");
    EXPECT_THROW(written.get<DuplicateGroup>(), nlohmann::json::exception);
}

TEST(DuplicateFinder, EqualsTheStepByStepReadingOnGeneratedAddressBooks) {
    // The seed sets both the shape and the content of a book, so the number in the failure message
    // is enough to build the same book again.
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        generated::AddressBookShape shape;
        // 20 to 79 cards. The remainders below mix the features: seed 15, for instance, has
        // switchboard cards and never-merge pairs but no extra one-name cards.
        shape.cards = 20 + seed % 60;
        shape.duplicateShare = 0.15 + double(seed % 4) * 0.1;
        shape.households = seed % 4;
        shape.switchboardCards = seed % 5 == 0 ? 6 : 0;
        shape.oneNameCards = seed % 7 == 0 ? 8 : 0;
        shape.neverMergePairs = seed % 3 == 0 ? 10 : 0;
        shape.givenNames = seed % 2 ? 4 : 0;
        auto book = generated::generate(shape, seed);
        // With 2 and 1, any key held by two cards with at least one family name counts as shared,
        // which sends far more cards through the weaker groups than the usual 4 and 3.
        for (DuplicateFinderOptions options : {DuplicateFinderOptions{4, 3}, DuplicateFinderOptions{2, 1}}) {
            DuplicateFinder finder(PhoneNumberNormalizer::forRegionCode("AT"), options);
            auto expected = oracle::findGroups(finder, book.cards, book.ignoring);
            ASSERT_EQ(finder.findGroups(book.cards, book.ignoring), expected) << "seed " << seed;
        }
    }
}
