#include "DaziruContacts/ContactCleanupAnalyzer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace daziru::contacts;

namespace {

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
    ContactSnapshot byMail = analyzedCard("m");
    byMail.nickname = "oswin@example.org";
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
    EXPECT_EQ(ids,
              (std::vector<std::string>{"empty:e", "noPhoneOrEmail:m", "nameIsEmail:m", "nameIsPhoneNumber:phone"}));
    EXPECT_EQ(nlohmann::json(issues[0]).get<ContactIssue>(), issues[0]);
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
    EXPECT_EQ(empty, ContactCleanupReport{});
    EXPECT_TRUE(empty.preselectedSuggestions().empty());

    std::vector<ContactSnapshot> cards = {
        analyzedCard("a", "Oswin", "Brückl"),
        analyzedCard("b", "Oswin", "Brueckl"), // same name only
        analyzedCard("c", "Ilse", "Zell", {"0664 1111111"}),
        analyzedCard("d", "I.", "Zell", {"+43 664 1111111"}), // preselected
        analyzedCard("c", "Repeat"),
    };
    auto report = analyzer.analyze(cards, {});
    EXPECT_EQ(report.contactCount, 5);
    ASSERT_EQ(report.groups.size(), 2u);
    EXPECT_EQ(report.groups[0].id, "duplicate:c|d");
    EXPECT_EQ(report.suggestions.size(), 2u);
    auto preselected = report.preselectedSuggestions();
    ASSERT_EQ(preselected.size(), 1u);
    EXPECT_EQ(preselected[0].groupID, "duplicate:c|d");
    EXPECT_EQ(preselected[0].survivorIdentifier, "c");
}
