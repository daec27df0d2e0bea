/*
 * Checks how a group of duplicate cards becomes one suggestion: which card survives, what the
 * merged card holds and which differences are left for a person to decide. Every suggestion comes
 * from a planner for region AT, and the expectations depend on a working order that starts with
 * the survivor, so many cards are given extra fields just to settle who survives. Later tests feed
 * choices back through resolving and send suggestions, conflicts and choices through JSON and
 * back.
 */
#include "DaziruContacts/MergePlanner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace daziru::contacts;
using Case = MergeConflict::Case;

namespace {

// Each call builds a new planner, so no state can pass from one expectation to the next.
MergePlanner planner() { return MergePlanner(PhoneNumberNormalizer::forRegionCode("AT")); }

ContactSnapshot card(std::string id, std::string given = "", std::string family = "") {
    ContactSnapshot contact;
    contact.identifier = std::move(id);
    contact.givenName = std::move(given);
    contact.familyName = std::move(family);
    return contact;
}

// The order of the conflicts is kept, so comparisons with this list also pin the order in which
// they are reported.
std::vector<Case> cases(const MergeSuggestion& suggestion) {
    std::vector<Case> result;
    for (const auto& conflict : suggestion.conflicts) result.push_back(conflict.which);
    return result;
}

// Drops the labels and keeps the order, for lists where the labels are checked apart or do not
// matter.
std::vector<std::string> values(const std::vector<LabeledValue<std::string>>& list) {
    std::vector<std::string> result;
    for (const auto& entry : list) result.push_back(entry.value);
    return result;
}

} // namespace

// Three rules in falling rank: a better name, then more filled fields, then the earlier place in
// the group.
TEST(MergePlanner, ChoosesTheSurvivorByNameThenFieldsThenOrder) {
    auto tie = planner().suggestion("g", {card("a", "Oswin", "Brückl"), card("b", "Oswin", "Brückl")});
    EXPECT_EQ(tie.survivorIdentifier, "a");
    EXPECT_EQ(tie.removedIdentifiers, std::vector<std::string>{"b"});

    // A mail address as nickname and a phone number as given name are both longer than "Os B". The
    // short real name must still win, so length alone cannot decide.
    ContactSnapshot byMail = card("m");
    byMail.nickname = "oswin.brueckl.longer.name@example.org";
    ContactSnapshot byNumber = card("n", "+43 664 1234567");
    auto named = planner().suggestion("g", {byMail, byNumber, card("o", "Os", "B")});
    EXPECT_EQ(named.survivorIdentifier, "o");
    EXPECT_EQ(named.removedIdentifiers, (std::vector<std::string>{"m", "n"})) << "member order, not score order";

    // The names are equal, so the job title is the one difference; r wins although it is listed
    // second.
    ContactSnapshot richer = card("r", "Oswin", "Brückl");
    richer.jobTitle = "Koch";
    auto filled = planner().suggestion("g", {card("p", "Oswin", "Brückl"), richer});
    EXPECT_EQ(filled.survivorIdentifier, "r");
    // The unmarked spelling comes first, so a plain tie would pick p.
    auto diacritics = planner().suggestion("g", {card("p", "Oswin", "Brueckl"), card("q", "Oswin", "Brückl")});
    EXPECT_EQ(diacritics.survivorIdentifier, "q") << "the spelling with its marks wins";
}

TEST(MergePlanner, NameCandidatesAndTheNameConflict) {
    // Letter case, ue for ü and swapped given and family names all count as the same name, so
    // there is no conflict. The spellings still differ, so all three are offered as candidates.
    auto variants = planner().suggestion(
        "g", {card("a", "Oswin", "Brückl"), card("b", "oswin", "BRUECKL"), card("c", "Brückl", "Oswin")});
    EXPECT_TRUE(cases(variants).empty());
    EXPECT_EQ(variants.nameCandidates.size(), 3u);

    ContactSnapshot doctor = card("d", "Oswin", "Brückl");
    doctor.namePrefix = "Dr.";
    // Cards a and e are spelled alike and share one candidate; the card with the prefix makes the
    // second.
    auto prefixes = planner().suggestion("g", {card("a", "Oswin", "Brückl"), doctor, card("e", "Oswin", "Brückl")});
    EXPECT_EQ(prefixes.nameCandidates.size(), 2u);
    EXPECT_EQ(prefixes.merged.namePrefix, "Dr.") << "the first prefix of the working order";

    ContactSnapshot nickA = card("x"), nickB = card("y");
    nickA.nickname = "Ozzy";
    nickB.nickname = "Oz";
    // Neither card has a name of its own, so they share one candidate. The differing nicknames
    // still raise both a name and a nickname conflict, in that order.
    auto nicknames = planner().suggestion("g", {nickA, nickB});
    EXPECT_EQ(nicknames.nameCandidates.size(), 1u) << "nickname-only cards give candidates without display name";
    EXPECT_EQ(cases(nicknames), (std::vector{Case::name, Case::nickname}));

    // With no name anywhere there is nothing to choose, but chosenName is still filled and points
    // to the first card.
    auto nameless = planner().suggestion("g", {card("x"), card("y")});
    EXPECT_TRUE(nameless.nameCandidates.empty());
    EXPECT_TRUE(nameless.conflicts.empty());
    EXPECT_EQ(nameless.chosenName.sourceIdentifier, "x");

    auto different = planner().suggestion("g", {card("a", "Oswin", "Brückl"), card("b", "Ilse", "Brückl")});
    ASSERT_EQ(cases(different), std::vector{Case::name});
    // The name conflict lists the same candidates in the same order as the suggestion, so either
    // list can supply a choice.
    EXPECT_EQ(different.conflicts[0].names, different.nameCandidates);
    // A name that is not among the candidates is refused, so a choice cannot bring in a name from
    // a card outside the group.
    EXPECT_THROW(different.resolving(MergeChoice::ofName(NameCandidate::from(card("z", "Zora")))), MergeChoiceError);
    auto chosen = different.resolving(MergeChoice::ofName(different.nameCandidates[1]));
    EXPECT_EQ(chosen.merged.givenName, "Ilse");
    // Resolving returns a new suggestion and keeps the conflicts listed, so an answered conflict
    // is still there to be shown or answered again.
    EXPECT_EQ(chosen.conflicts, different.conflicts);

    // Brueckl folds to Brückl, so the two names agree and the middle name found on one card may
    // complete the other.
    ContactSnapshot middle = card("m", "Oswin", "Brueckl");
    middle.middleName = "Karl";
    auto withMiddle = planner().suggestion("g", {card("a", "Oswin", "Brückl"), middle});
    EXPECT_EQ(withMiddle.merged.middleName, "Karl") << "same given and family name after folding";
}

// Card b has the most filled fields and so leads the working order; its values are expected
// wherever the cards disagree.
TEST(MergePlanner, TextFieldsKindAndBirthdays) {
    ContactSnapshot a = card("a", "Oswin", "Brückl"), b = card("b", "Oswin", "Brückl"),
                    c = card("c", "Oswin", "Brückl");
    a.organizationName = "";
    // The outer spaces are trimmed and the double space inside stays in the result. For comparison
    // both are ignored along with case, so this equals "Zell GmbH" and raises no conflict.
    b.organizationName = "  zell  gmbh ";
    c.organizationName = "Zell GmbH";
    // A text of nothing but white space counts as absent and must not reach the merged card.
    b.nickname = " \n ";
    b.jobTitle = "Koch";
    c.jobTitle = "Kellner";
    c.kind = ContactKind::organization;
    // A birthday without a year agrees with a full one on the same day and month. The full date is
    // taken and no conflict is reported.
    a.birthday = ContactDate{std::nullopt, 12, 24};
    b.birthday = ContactDate{1980, 12, 24};
    auto merged = planner().suggestion("g", {a, b, c});
    EXPECT_EQ(merged.merged.organizationName, "zell  gmbh");
    EXPECT_EQ(merged.merged.nickname, "");
    EXPECT_EQ(merged.merged.jobTitle, "Koch");
    EXPECT_EQ(merged.merged.birthday, (ContactDate{1980, 12, 24}));
    EXPECT_EQ(cases(merged), (std::vector{Case::jobTitle, Case::kind}));
    EXPECT_EQ(merged.conflicts[1].kinds, (std::vector{ContactKind::person, ContactKind::organization}));

    // One day off is a real difference, so now all three birthdays are offered, the one without a
    // year included.
    c.birthday = ContactDate{1980, 12, 25};
    merged = planner().suggestion("g", {a, b, c});
    ASSERT_EQ(cases(merged).back(), Case::birthday);
    EXPECT_EQ(merged.conflicts.back().birthdays.size(), 3u);
    EXPECT_EQ(merged.merged.birthday, b.birthday) << "the survivor's, first of the working order";
    // An empty birthday is a valid choice and means the merged card gets none.
    EXPECT_EQ(merged.resolving(MergeChoice::ofBirthday(std::nullopt)).merged.birthday, std::nullopt);
    // A text choice is accepted for a field without a conflict and may be a value found on no
    // card.
    EXPECT_EQ(merged.resolving(MergeChoice::ofText(Case::nickname, "Ozzy")).merged.nickname, "Ozzy");
}

TEST(MergePlanner, PhonesKeepOneEntryPerNumberAndNeverSwallowOthers) {
    ContactSnapshot a = card("a", "Oswin", "Brückl"), b = card("b", "Oswin", "Brückl");
    // The first entry reads as +436641234567. In the second, the dash between spaces splits off an
    // extension and leaves just 0664, which has no match key, so it may not be joined to the first
    // although the digits look alike.
    a.phoneNumbers = {
        {std::nullopt, "0664/1234567"}, {"home", "0664 - 1234567"}, {std::nullopt, "call me"}, {"x", "n/a"}};
    // The first entry is the same number as the other card's 0664/1234567, and so is the last.
    // 0664 - 7654321 again has no key; joining it to 0664 - 1234567 through their common 0664
    // would lose a number.
    b.phoneNumbers = {{"mobile", "+43 664 1234567"},
                      {std::nullopt, "0664 - 7654321"},
                      {std::nullopt, " call me "},
                      {std::nullopt, "0664 1234567"}};
    auto merged = planner().suggestion("g", {a, b}).merged;
    // Eight entries become five. The international spelling takes the place of the first entry,
    // unreadable texts are compared after trimming, and entries without a key stay as written.
    EXPECT_EQ(values(merged.phoneNumbers),
              (std::vector<std::string>{"+43 664 1234567", "0664 - 1234567", "call me", "n/a", "0664 - 7654321"}));
    EXPECT_EQ(merged.phoneNumbers[0].label, "mobile");
    EXPECT_EQ(merged.phoneNumbers[1].label, "home");
}

TEST(MergePlanner, LabeledListsAddressesDatesAndImages) {
    ContactSnapshot a = card("a", "Oswin", "Brückl"), b = card("b", "Oswin", "Brückl");
    // Addresses that differ in letter case are one. The first spelling stays, and its missing
    // label is filled from the other card.
    a.emailAddresses = {{std::nullopt, "Oswin@Example.org"}};
    b.emailAddresses = {{"work", "oswin@example.org"}, {"home", "other@example.org"}};
    PostalAddressValue vienna{"Lindstr. 5", "", "Wien", "", "", "1010", "Österreich", "AT"};
    // Str. for Straße, letter case, the missing umlaut and the lower-case country code must all be
    // seen through. The label "home" stays because it was already set.
    PostalAddressValue sameSpelledOut{"Lindstraße 5", "", "WIEN", "", "", "1010", "Osterreich", "at"};
    // Differs from the first address in the country alone, which is enough to keep it.
    PostalAddressValue otherCountry{"Lindstr. 5", "", "Wien", "", "", "1010", "Deutschland", "DE"};
    a.postalAddresses = {{"home", vienna}, {std::nullopt, PostalAddressValue{" ", "", "", "", "", "", "", ""}}};
    b.postalAddresses = {{"work", sameSpelledOut}, {std::nullopt, otherCountry}};
    a.urlAddresses = {{std::nullopt, "https://www.example.org/"}};
    b.urlAddresses = {{"home", "EXAMPLE.ORG"}};
    a.dates = {{"Anniversary", ContactDate{2001, 6, 1}}};
    // Labels are compared without case, so the two anniversaries become one. The same day under
    // "other" is a separate entry, which makes two in all.
    b.dates = {{"anniversary", ContactDate{2001, 6, 1}}, {"other", ContactDate{2001, 6, 1}}};
    b.socialProfiles = {{std::nullopt, SocialProfileValue{"X", "", "", "https://x.example/oswin"}}};
    a.socialProfiles = {{std::nullopt, SocialProfileValue{"x", "", "", "x.example/oswin/"}}};
    a.image = ContactImageInfo{10};
    b.image = ContactImageInfo{10};
    // These four fields outweigh b's values and make a the survivor, on which the expected
    // spellings, labels and image depend.
    a.namePrefix = "Dr.";
    a.nickname = "Ozzy";
    a.jobTitle = "Koch";
    a.departmentName = "IT";

    auto suggestion = planner().suggestion("g", {a, b});
    const auto& merged = suggestion.merged;
    ASSERT_EQ(merged.emailAddresses.size(), 2u);
    EXPECT_EQ(merged.emailAddresses[0].value, "Oswin@Example.org");
    EXPECT_EQ(merged.emailAddresses[0].label, "work");
    ASSERT_EQ(merged.postalAddresses.size(), 2u) << "the blank address goes; another country stays apart";
    EXPECT_EQ(merged.postalAddresses[0].label, "home");
    EXPECT_EQ(merged.postalAddresses[1].value, otherCountry);
    EXPECT_EQ(values(merged.urlAddresses), std::vector<std::string>{"https://www.example.org/"});
    EXPECT_EQ(merged.dates.size(), 2u);
    EXPECT_EQ(merged.socialProfiles.size(), 1u);
    EXPECT_EQ(suggestion.imageSourceIdentifier, std::nullopt) << "equal sizes: the survivor keeps its own";

    b.image = ContactImageInfo{11};
    // Size decides between images: 11 beats 10, so the picture is taken from b even though a
    // survives.
    EXPECT_EQ(planner().suggestion("g", {a, b}).imageSourceIdentifier, "b");
    a.image.reset();
    // An image of size 0 counts as none, even when the survivor has no picture at all.
    b.image = ContactImageInfo{0};
    auto empty = planner().suggestion("g", {a, b});
    EXPECT_EQ(empty.imageSourceIdentifier, std::nullopt);
    EXPECT_EQ(empty.merged.image, std::nullopt);
}

TEST(MergePlanner, GroupsLookUpTheirCardsAndEncode) {
    DuplicateGroup group;
    group.id = "duplicate:a|b|gone";
    group.memberIdentifiers = {"b", "gone", "a"};
    // The identifier a occurs twice; the expected result below uses the first card that has it.
    // "gone" belongs to the group but not to the book and is passed over.
    std::vector<ContactSnapshot> book = {card("a", "Oswin", "Brückl"), card("b", "Ilse", "Brückl"), card("a", "Other")};
    auto suggestion = planner().suggestion(group, MergePlanner::CardIndex(book));
    ASSERT_TRUE(suggestion);
    // The cards are in member order, b before a, and not in the order of the book.
    EXPECT_EQ(suggestion->sourceContacts, (std::vector{book[1], book[0]}));
    // One card is left after the lookup, which is too few to merge, so there is no suggestion.
    group.memberIdentifiers = {"a", "gone"};
    EXPECT_FALSE(planner().suggestion(group, book));

    nlohmann::json written = *suggestion;
    // A conflict is written as an object with one key, named after its case, with the values under
    // "_0".
    EXPECT_EQ(written["conflicts"][0].begin().key(), "name");
    EXPECT_TRUE(written["conflicts"][0]["name"].contains("_0"));
    EXPECT_FALSE(written.contains("imageSourceIdentifier"));
    EXPECT_EQ(written.get<MergeSuggestion>(), *suggestion);

    // With two keys it would be unclear which case is meant, so reading is refused, and the
    // message is pinned as well.
    nlohmann::json twoKeys = {{"nickname", {{"_0", {"a"}}}}, {"jobTitle", {{"_0", {"b"}}}}};
    try {
        twoKeys.get<MergeConflict>();
        FAIL();
    } catch (const nlohmann::json::type_error& error) {
        EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."), std::string::npos);
    }
    // A key that names no known case is refused in the same way.
    EXPECT_THROW((nlohmann::json{{"color", {{"_0", {"a"}}}}}.get<MergeConflict>()), nlohmann::json::exception);
    // One choice of each shape must survive the round trip, including the one without a value.
    for (const MergeChoice& choice :
         {MergeChoice::ofBirthday(std::nullopt), MergeChoice::ofBirthday(ContactDate{1, 2, 3}),
          MergeChoice::ofKind(ContactKind::organization), MergeChoice::ofText(Case::department, "IT"),
          MergeChoice::ofName(suggestion->chosenName)}) {
        nlohmann::json encoded = choice;
        EXPECT_EQ(encoded.get<MergeChoice>(), choice) << encoded.dump();
    }
    // "No birthday" is written as the key with an empty object, so it stays different from a
    // choice of some other case.
    EXPECT_EQ(nlohmann::json(MergeChoice::ofBirthday(std::nullopt)).dump(), R"({"birthday":{}})");
    // Stored choices are read back by these keys.
    EXPECT_EQ(nlohmann::json(MergeChoice::ofText(Case::jobTitle, "x")).begin().key(), "jobTitle");
    EXPECT_EQ(nlohmann::json(MergeChoice::ofKind(ContactKind::person)).begin().key(), "kind");
}
