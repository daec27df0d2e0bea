/*
 * Fixes how a contact snapshot derives its names, counts its filled fields, compares and hashes
 * itself, and travels through JSON. Most tests start from one small builder and change single
 * fields, so that a failing check points at one rule. Equality carries much of the weight: the
 * JSON test relies on it to prove that nothing was lost on the way out and back.
 */
#include "DaziruContacts/ContactSnapshot.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace daziru::contacts;
using nlohmann::json;

namespace {

// The identifier is the same for each card built here, so two of them differ in nothing but the
// fields a test sets.
ContactSnapshot namedCard(std::string given, std::string family, std::string organization = "",
                          std::string nickname = "") {
    ContactSnapshot contact;
    contact.identifier = "c1";
    contact.givenName = std::move(given);
    contact.familyName = std::move(family);
    contact.organizationName = std::move(organization);
    contact.nickname = std::move(nickname);
    return contact;
}

} // namespace

TEST(ContactSnapshot, NamesAreTrimmedAndFallBackToOrganisationThenNickname) {
    // Blank means Unicode white space too: the line separator U+2028 and the ideographic space
    // U+3000 are trimmed like a tab. In the second row the organisation wins over the nickname,
    // and a card counts as organisation-only there but not when a nickname supplies the name.
    struct Case {
        ContactSnapshot contact;
        std::string display;
        bool organizationOnly;
    } cases[] = {
        {namedCard(" Oswin ", "Brückl"), "Oswin Brückl", false},
        {namedCard("", " \u2028\t", "  Firma Zell  ", "Ozzy"), "Firma Zell", true},
        {namedCard("", "", "", " Ozzy "), "Ozzy", false},
        {namedCard(" \n", "\u3000", "", ""), "", false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.contact.displayName(), c.display);
        EXPECT_EQ(c.contact.isOrganizationOnly(), c.organizationOnly) << c.display;
    }
    // A middle name alone is enough for a person's name, so no fallback to organisation or
    // nickname takes place.
    ContactSnapshot middle;
    middle.middleName = " Karl ";
    EXPECT_EQ(middle.personName(), "Karl");
    EXPECT_EQ(middle.displayName(), "Karl");
}

TEST(ContactSnapshot, FilledFieldCountCountsEntriesNotTheirContent) {
    // Three names, two phone entries and the birthday make 6. The empty phone entry counts because
    // it is an entry, the nickname of two spaces does not count, and the identifier is left out.
    // An image adds one even with a size of 0.
    ContactSnapshot contact = namedCard("Oswin", "Brückl", "Zell");
    contact.phoneNumbers = {{"mobile", "0664 1234567"}, {std::nullopt, ""}};
    contact.birthday = ContactDate{std::nullopt, 5, 3};
    contact.nickname = "  ";
    EXPECT_EQ(contact.filledFieldCount(), 6);
    contact.image = ContactImageInfo{0};
    EXPECT_EQ(contact.filledFieldCount(), 7);
}

TEST(ContactSnapshot, AddressesAndDates) {
    // White space does not fill an address, but a country code alone does.
    EXPECT_TRUE((PostalAddressValue{" ", "", "\t", "", "", "", "", ""}.isEmpty()));
    EXPECT_FALSE((PostalAddressValue{"", "", "", "", "", "", "", "AT"}.isEmpty()));
    // Compatibility is looser than equality in one point: a missing year fits any year. A missing
    // day is no such wildcard, and two different years do not fit.
    ContactDate noYear{std::nullopt, 5, 3};
    EXPECT_TRUE(noYear.isCompatible(ContactDate{1980, 5, 3}));
    EXPECT_NE(noYear, (ContactDate{1980, 5, 3}));
    EXPECT_FALSE((ContactDate{1980, 5, std::nullopt}.isCompatible(ContactDate{1980, 5, 3})));
    EXPECT_FALSE((ContactDate{1980, 5, 3}.isCompatible(ContactDate{1981, 5, 3})));
}

TEST(ContactSnapshot, EqualityAndHashFollowCanonicalEquivalence) {
    // The same letters, once as single code points and once as base letter plus combining mark.
    // They compare equal, so their hashes must agree as well, or a hash container would hold both.
    ContactSnapshot composed = namedCard("Zo\u00EB", "Br\u00FCckl");
    ContactSnapshot decomposed = namedCard("Zoe\u0308", "Bru\u0308ckl");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(hashValue(composed), hashValue(decomposed));
    decomposed.phoneNumbers.push_back({"mobile", "1"});
    EXPECT_NE(composed, decomposed);
    EXPECT_NE(namedCard("zoë", "brückl"), composed) << "no case folding";
}

TEST(ContactSnapshot, JsonRoundTripAndStrictReading) {
    // Fills both optional fields and gives several lists an entry, with a label missing here and
    // there, so that the round trip passes through present and absent values alike.
    ContactSnapshot full = namedCard("Oswin", "Brückl", "Zell", "Ozzy");
    full.kind = ContactKind::organization;
    full.phoneNumbers = {{"mobile", "0664 1234567"}, {std::nullopt, "+43 1 234"}};
    full.postalAddresses = {
        {"home", PostalAddressValue{"Lindstr. 5", "a", "Wien", "b", "c", "1010", "Österreich", "at"}}};
    full.birthday = ContactDate{std::nullopt, 5, 3};
    full.dates = {{"anniversary", ContactDate{2001, 1, std::nullopt}}};
    full.socialProfiles = {{std::nullopt, SocialProfileValue{"x", "oswin", "1", "https://x.example/oswin"}}};
    full.instantMessages = {{"work", InstantMessageValue{"Matrix", "@oswin:example.org"}}};
    full.image = ContactImageInfo{1234};
    json written = full;
    // The count covers both optional keys, birthday and image; a card without them writes neither.
    EXPECT_EQ(written.size(), 20u);
    EXPECT_FALSE(written["phoneNumbers"][1].contains("label"));
    // A missing year is left out of the object, not written as null.
    EXPECT_EQ(written["birthday"], (json{{"month", 5}, {"day", 3}}));
    EXPECT_EQ(written.get<ContactSnapshot>(), full);

    ContactSnapshot bare = namedCard("a", "b");
    json bareJson = bare;
    EXPECT_FALSE(bareJson.contains("birthday"));
    EXPECT_FALSE(bareJson.contains("image"));
    EXPECT_EQ(bareJson.get<ContactSnapshot>(), bare);
    // Reading is more lenient than writing: null stands for an absent optional, and a key nobody
    // knows is skipped.
    bareJson["birthday"] = nullptr;
    bareJson["unknown"] = 3;
    EXPECT_EQ(bareJson.get<ContactSnapshot>(), bare) << "null optional and unknown keys are accepted";

    // Each failure starts from a fresh copy of the full, readable object and changes one thing, so
    // the exception can come from that change alone.
    auto broken = [&](auto change) {
        json copy = json(full);
        change(copy);
        return copy;
    };
    // An unknown kind, missing required keys at the top level and inside nested values, and wrong
    // types. An optional label may be absent but not a number, and an image object needs its
    // content.
    json failures[] = {
        broken([](json& j) { j["kind"] = "robot"; }),
        broken([](json& j) { j.erase("nickname"); }),
        broken([](json& j) { j["givenName"] = 5; }),
        broken([](json& j) { j["phoneNumbers"][0].erase("value"); }),
        broken([](json& j) { j["phoneNumbers"][0]["label"] = 1; }),
        broken([](json& j) { j["postalAddresses"][0]["value"].erase("isoCountryCode"); }),
        broken([](json& j) { j["image"] = json::object(); }),
        broken([](json& j) { j["birthday"]["day"] = "3"; }),
        broken([](json& j) { j["dates"] = json::object(); }),
    };
    for (const json& failure : failures)
        EXPECT_THROW(failure.get<ContactSnapshot>(), json::exception) << failure.dump();
}
