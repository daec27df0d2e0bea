/*
 * Builds a repeatable address book from a shape and a seed. generate() appends households, then
 * the company's cards, then the cards of one name, and fills the rest with single people and
 * rewritten duplicates until the wanted count is reached; last it records pairs that must not be
 * merged. The random choices come from one engine, so adding, removing or reordering a draw
 * changes everything generated after it. The small helpers supply the spellings that make two
 * cards of one person look different.
 */
#pragma once

// Generated address books for the finder's checks and benchmarks: transcribed and initialled
// names, numbers written in several ways, households, companies with one switchboard number and
// duplicates written differently.

#include "DaziruContacts/ContactSnapshot.h"
#include "DaziruContacts/IgnoreList.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace daziru::contacts::generated {

// The card count is a ceiling and the groups are requests filled in order, cut short once it is
// reached. With the defaults, five households take 15 to 25 of the 100 cards and the final loop
// makes the other 75 to 85.
struct AddressBookShape {
    std::size_t cards = 100;
    // Applied as a chance per card in the final loop, so the real share varies and leaves out the
    // groups made earlier.
    double duplicateShare = 0.05;     // cards that are another card written differently
    std::size_t households = 5;       // families of 3 to 5 sharing a home number
    std::size_t switchboardCards = 0; // cards of one company sharing one number
    std::size_t oneNameCards = 0;     // cards that all carry the same name
    std::size_t neverMergePairs = 0;  // random pairs recorded as never to be merged
    // Takes names from the front of the list, so 4 leaves Oswin, Ilse, Karl and Greta; a number
    // beyond the list's length means the whole list.
    std::size_t givenNames = 0;       // 0: the whole built-in list; fewer makes more equal names
};

struct AddressBook {
    std::vector<ContactSnapshot> cards;
    IgnoreList ignoring;
};

// Built on first use and shared from then on. Order and length both matter: a changed list gives
// other books for the same seed.
inline const std::vector<std::string>& givenNames() {
    static const std::vector<std::string> names = {
        "Oswin", "Ilse",  "Karl",  "Greta",   "Theo",   "Jürgen", "Müller", "Zoë",    "Renée",
        "Björn", "Anna",  "Lukas", "Marie",   "Felix",  "Sophie", "Jonas",  "Lena",   "Paul",
        "Emma",  "Elias", "Mia",   "Noah",    "Hannah", "Leon",   "Sarah",  "Ben",    "Laura",
        "Finn",  "Julia", "Tim",   "Raphael", "Manuel", "Agnès",  "Łukasz", "Dvořák", "Søren"};
    return names;
}

// "Müller" is also among the given names, so a card can carry it in either place or in both.
inline const std::vector<std::string>& familyNames() {
    static const std::vector<std::string> names = {
        "Brückl",  "Zell",    "Pfeil", "Groß",      "Köhler",  "Huber",  "Gruber", "Wagner", "Müller",       "Bauer",
        "Schäfer", "Weiß",    "Fuchs", "Lehner",    "Öztürk",  "Strauß", "Wimmer", "Egger",  "Leitner",      "Steiner",
        "Moser",   "Hofer",   "Mayr",  "Berger",    "Böhm",    "Koller", "Lang",   "Haas",   "Winkler",      "Baumann",
        "Schmid",  "Fischer", "Weber", "Schneider", "Neumann", "Krüger", "Jäger",  "Vogel",  "Brandstätter", "Dörfler"};
    return names;
}

// "ü" as "ue" and so on, as people type a name without the letter.
inline std::string transcribed(std::string name) {
    static const std::array<std::pair<const char*, const char*>, 7> table = {
        {{"ü", "ue"}, {"ö", "oe"}, {"ä", "ae"}, {"Ü", "Ue"}, {"Ö", "Oe"}, {"ß", "ss"}, {"é", "e"}}};
    // No replacement contains the letter it stands for, so each search runs out. "Öztürk" becomes
    // "Oeztuerk", while letters outside the table, such as the "ë" in "Zoë", stay as they are.
    for (auto [from, to] : table)
        for (std::size_t at; (at = name.find(from)) != std::string::npos;)
            name.replace(at, std::string(from).size(), to);
    return name;
}

// Pads with zeros and drops digits that do not fit: 42 at width 5 gives "00042", 12345 at width 3
// gives "345".
inline std::string digitsOf(std::uint64_t value, int count) {
    std::string text(std::size_t(count), '0');
    for (int i = count - 1; i >= 0; --i, value /= 10) text[std::size_t(i)] = char('0' + value % 10);
    return text;
}

// One Austrian mobile number written in one of several ways.
inline std::string writtenNumber(const std::string& subscriber, int style) {
    // Each form ends in the subscriber's digits, which the duplicate step relies on to recover
    // them. Style 3 splits after the third digit, so 1234567 becomes "+43 (0)664 123 4567", and it
    // needs at least three digits.
    switch (style % 6) {
    case 0:
        return "0664 " + subscriber;
    case 1:
        return "+43 664 " + subscriber;
    case 2:
        return "0043-664-" + subscriber;
    case 3:
        return "+43 (0)664 " + subscriber.substr(0, 3) + " " + subscriber.substr(3);
    case 4:
        return "0664/" + subscriber;
    default:
        return "tel:+43664" + subscriber;
    }
}

inline AddressBook generate(const AddressBookShape& shape, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // The size must not be zero, since it is the divisor.
    auto pick = [&](std::size_t size) { return std::size_t(random() % size); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    const auto& given = givenNames();
    const auto& family = familyNames();
    std::size_t givenCount = shape.givenNames ? std::min(shape.givenNames, given.size()) : given.size();

    AddressBook book;
    auto& cards = book.cards;
    std::size_t serial = 0;
    auto newCard = [&]() {
        ContactSnapshot card;
        // Each card made is appended before the next one is made, so the number equals its
        // position: cards[7] is "card-0000007". Duplicates get a number of their own as well.
        card.identifier = "card-" + digitsOf(serial++, 7);
        return card;
    };
    auto person = [&]() {
        ContactSnapshot card = newCard();
        card.givenName = given[pick(givenCount)];
        card.familyName = family[pick(family.size())];
        // Ranges from 1000000 to 9999999, so there are seven digits and no leading zero.
        std::uint64_t subscriber = 1000000 + random() % 9000000;
        card.phoneNumbers.push_back({"mobile", writtenNumber(digitsOf(subscriber, 7), int(pick(6)))});
        if (chance(0.6))
            card.emailAddresses.push_back(
                {"home", transcribed(card.givenName) + "." + digitsOf(random() % 100000, 5) + "@example.org"});
        // About half of these birthdays have no year. Days stop at 28, which keeps the date valid
        // in any month.
        if (chance(0.3))
            card.birthday = ContactDate{chance(0.5) ? std::optional<std::int64_t>(1950 + pick(60)) : std::nullopt,
                                        std::int64_t(1 + pick(12)), std::int64_t(1 + pick(28))};
        if (chance(0.3))
            card.postalAddresses.push_back(
                {"home", PostalAddressValue{"Lindstr. " + std::to_string(1 + pick(80)), "", "Wien", "", "",
                                            "1" + digitsOf(pick(1000), 3), "Österreich", "at"}});
        if (chance(0.1)) card.organizationName = "Firma " + family[pick(family.size())];
        return card;
    };

    std::size_t target = shape.cards;
    // Households: one home number, one family name, different given names.
    for (std::size_t h = 0; h < shape.households && cards.size() < target; ++h) {
        // Drawn once per household, before its members. Each member keeps the mobile number
        // person() gave it and gets this one as a second entry.
        std::string home = "01 " + digitsOf(1000000 + random() % 9000000, 7);
        std::string familyName = family[pick(family.size())];
        std::size_t size = 3 + pick(3);
        for (std::size_t k = 0; k < size && cards.size() < target; ++k) {
            ContactSnapshot card = person();
            card.familyName = familyName;
            card.phoneNumbers.push_back({"home", home});
            cards.push_back(std::move(card));
        }
    }
    // One company: many people behind one switchboard number.
    for (std::size_t k = 0; k < shape.switchboardCards && cards.size() < target; ++k) {
        ContactSnapshot card = person();
        card.organizationName = "Brückl Handels GmbH";
        // Both texts are the same number, once in international and once in local form, so
        // matching them takes normalizing.
        card.phoneNumbers.push_back({"work", k % 2 ? "+43 1 5041234" : "01 504 12 34"});
        cards.push_back(std::move(card));
    }
    // Many cards of one name, a few of them with the same birthday.
    for (std::size_t k = 0; k < shape.oneNameCards && cards.size() < target; ++k) {
        ContactSnapshot card = person();
        // The two remainders give four spellings in a cycle of six cards, starting with "OSWIN
        // Brueckl", "Oswin Brückl", "Oswin Brueckl" and "OSWIN Brückl".
        card.givenName = k % 3 ? "Oswin" : "OSWIN";
        card.familyName = k % 2 ? "Brückl" : "Brueckl";
        if (k % 10 == 0) card.birthday = ContactDate{std::nullopt, 5, 3};
        cards.push_back(std::move(card));
    }
    // Duplicates are copied from this position onward, so household, company and one-name cards
    // are not used as sources.
    std::size_t originals = cards.size();
    while (cards.size() < target) {
        if (cards.size() > originals + 1 && chance(shape.duplicateShare)) {
            // The same person typed again: another spelling, another way of writing the number.
            const ContactSnapshot& source = cards[originals + pick(cards.size() - originals)];
            ContactSnapshot copy = newCard();
            // Counts the bytes of the first UTF-8 character by stepping over continuation bytes.
            // "Łukasz" starts with a two-byte letter, so the short form is "Ł."; cutting after one
            // byte would leave broken text.
            std::size_t initial = 1;
            while (initial < source.givenName.size() &&
                   (static_cast<unsigned char>(source.givenName[initial]) & 0xC0) == 0x80)
                ++initial;
            copy.givenName = chance(0.3) ? source.givenName.substr(0, initial) + "." : source.givenName;
            copy.familyName = chance(0.5) ? transcribed(source.familyName) : source.familyName;
            if (!source.phoneNumbers.empty() && chance(0.7)) {
                std::string digits;
                for (char c : source.phoneNumbers.front().value)
                    if (c >= '0' && c <= '9') digits += c;
                // The last seven digits are the subscriber in each style: "+43 (0)664 123 4567"
                // reduces to 4306641234567 and then 1234567. A first number with fewer than seven
                // digits would make the subtraction wrap.
                copy.phoneNumbers.push_back(
                    {std::nullopt, writtenNumber(digits.substr(digits.size() - 7), int(pick(6)))});
            }
            if (!source.emailAddresses.empty() && chance(0.5))
                copy.emailAddresses.push_back({std::nullopt, " " + source.emailAddresses.front().value + " "});
            if (source.birthday && chance(0.5))
                copy.birthday = ContactDate{std::nullopt, source.birthday->month, source.birthday->day};
            if (chance(0.2)) copy.organizationName = source.organizationName;
            // This may move the cards in memory and leave source dangling, so everything needed
            // from it has to be read before this point.
            cards.push_back(std::move(copy));
        } else {
            cards.push_back(person());
        }
    }
    for (std::size_t k = 0; k < shape.neverMergePairs && cards.size() > 1; ++k) {
        std::size_t a = pick(cards.size());
        // Up to half the pairs are neighbours. Members of a group sit side by side, so such a pair
        // often joins cards that share a number or a name.
        std::size_t b = chance(0.5) && a + 1 < cards.size() ? a + 1 : pick(cards.size());
        book.ignoring.insert(cards[a].identifier, cards[b].identifier);
    }
    return book;
}

} // namespace daziru::contacts::generated
