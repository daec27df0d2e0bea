/*
 * Checks how written phone numbers are turned into a match key, the form in which two spellings of
 * one number become equal. Tables of texts are read for one region at a time, covering its
 * prefixes, extensions and the texts that must be rejected. The scanner that splits off an
 * extension is then compared with a regular expression on random input, and very long texts are
 * read last. Expected values depend on the region given, since a number without a country code
 * takes its code from there.
 */
#include "DaziruContacts/PhoneNumberNormalizer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <random>
#include <unicode/regex.h>

using namespace daziru::contacts;

namespace {

// A row has three possible outcomes: not a number at all (key is nullopt), a number that must not
// be matched ("-"), or a number with the given key.
struct Reading {
    std::string text;
    std::optional<std::string> key; // the match key; "-" for a number without one
    // Left empty, the national number is not checked.
    std::string national = "";
};

// Stops at the first text that should have been read but was not, because ASSERT_TRUE returns from
// this function; the later rows of that table then go unchecked. Other mismatches are reported and
// the loop goes on.
void expectReadings(const char* region, std::initializer_list<Reading> readings) {
    auto normalizer = PhoneNumberNormalizer::forRegionCode(region);
    for (const Reading& reading : readings) {
        auto number = normalizer.normalize(reading.text);
        if (!reading.key) {
            EXPECT_FALSE(number) << region << " " << reading.text << " read as " << number->e164();
            continue;
        }
        ASSERT_TRUE(number) << region << " " << reading.text;
        EXPECT_EQ(number->matchKey().value_or("-"), *reading.key) << region << " " << reading.text;
        if (!reading.national.empty()) {
            EXPECT_EQ(number->nationalNumber, reading.national) << region << " " << reading.text;
        }
    }
}

} // namespace

TEST(PhoneNumberNormalizer, ReadsAustrianNumbers) {
    // The trunk 0 is replaced by 43, so 0664 123 4567 becomes +436641234567. Without a trunk
    // prefix seven digits still give a key, while six do not. A dash between spaces starts an
    // extension: 0664 1234567 - 12 gets ext=12, but 0664 - 1234567 leaves 0664 as the number and
    // so has no key. After +43, twelve more digits pass, 14 in all, and fourteen more, 16 in all,
    // do not.
    expectReadings("AT", {
                             {"0664 123 4567", "+436641234567", "6641234567"},
                             {"+43 664 1234567", "+436641234567"},
                             {"0043 664 1234567", "+436641234567"},
                             {"tel:+43-664-1234567", "+436641234567"},
                             {"TEL:// +43 664 1234567", "+436641234567"},
                             {"+43 (0)664 1234567", "+436641234567", "6641234567"},
                             {"+49 (0)30 1234567", "+49301234567", "301234567"},
                             {"112", "-", "112"},
                             {"133 133", "-"},
                             {"1234567", "+431234567"},
                             {"123456", "-"},
                             {"0664 1234567 ext. 12", "+436641234567;ext=12"},
                             {"0664 1234567 x12", "+436641234567;ext=12"},
                             {"0664 1234567 - 12", "+436641234567;ext=12"},
                             {"0664 1234567;ext=12", "+436641234567;ext=12"},
                             {"0664 1234567 EXTENSION 12", "+436641234567;ext=12"},
                             {"0664 1234567, home", "+436641234567"},
                             {"0664 1234567 # ", "+436641234567"},
                             {"0664-CALL-NOW", std::nullopt},
                             {"664+123", std::nullopt},
                             {"++43 664 1234567", std::nullopt},
                             {"", std::nullopt},
                             {"call me", std::nullopt},
                             {"00 123", "-", "0123"},
                             {"0664 - 1234567", "-", "0664"},
                             {"\u0660\u0666\u0666\u0664 \u0661\u0662\u0663\u0664\u0665\u0666\u0667", "+436641234567"},
                             {"\uFF0B\uFF14\uFF13 \uFF16\uFF16\uFF14 1234567", "+436641234567"},
                             {"+999 123456", "+999123456"},
                             {"+0 1234567", std::nullopt},
                             {"+42 1234567", "+421234567"}, // no two-digit code: the first three digits are
                             {"+43 123456789012", "+43123456789012"},
                             {"+43 12345678901234", std::nullopt}, // 16 digits
                             {"0664\n1234567", std::nullopt},
                         });
    // The region code is accepted in lower case. 999 belongs to no known region, so regionCode is
    // absent, yet the number still counts as international.
    auto number = PhoneNumberNormalizer::forRegionCode("at").normalize("+999 123456");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->regionCode, std::nullopt);
    EXPECT_EQ(number->notation, PhoneNumberNotation::international);
    EXPECT_EQ(PhoneNumberNormalizer::forRegionCode("at").normalize("0664 123 4567")->notation,
              PhoneNumberNotation::nationalWithTrunkPrefix);
}

TEST(PhoneNumberNormalizer, AppliesEachRegionsTrunkPrefixesAndCarrierCodes) {
    // 011 opens an international number and 1 is the trunk prefix: 1 212 555 0100 loses its 1 and
    // gets it back as the country code, the same result as without it.
    expectReadings("US", {
                             {"011 43 664 1234567", "+436641234567"},
                             {"(212) 555-0100", "+12125550100", "2125550100"},
                             {"1 212 555 0100", "+12125550100"},
                             {"+1 212 555 0100", "+12125550100"},
                         });
    // The international prefix 810 begins with the trunk prefix 8, so it has to be recognised
    // first; otherwise 810 43 664 would be read as a Russian number starting with 10.
    expectReadings("RU", {
                             {"8 912 345 67 89", "+79123456789"},
                             {"810 43 664 1234567", "+436641234567"},
                             {"+7 8 912 345 67 89", "+789123456789"}, // the trunk stays after the code in Russia
                         });
    // The trunk prefix has two digits here and is also dropped when it was written after +36.
    expectReadings("HU", {{"06 30 123 4567", "+36301234567"}, {"+36 06 30 123 4567", "+36301234567"}});
    // Length tells whether a carrier code is present. After the trunk 0, the first row has 13
    // digits, so 21 goes and 11 remain; the second has just 11 and keeps its leading 11.
    expectReadings("BR", {
                             {"0 21 11 98765 4321", "+5511987654321", "11987654321"},
                             {"0 11 98765 4321", "+5511987654321"},
                             {"021 11 8765 4321", "+551187654321"}, // carrier before a ten-digit number
                         });
    // In Italy the leading 0 belongs to the number and stays, both in the national form and after
    // +39.
    expectReadings("IT", {{"06 1234 5678", "+390612345678", "0612345678"}, {"+39 06 1234 5678", "+390612345678"}});
    expectReadings("CH", {{"044 123 45 67", "+41441234567"}, {"+41 (0)44 123 45 67", "+41441234567"}});
    expectReadings("GB", {{"020 7946 0018", "+442079460018"}, {"+44 (0)20 7946 0018", "+442079460018"}});
    expectReadings("LI", {{"235 12 34", "+4232351234"}});
    // An unknown region is read as Austria.
    expectReadings("XX", {{"0664 1234567", "+436641234567"}});
}

TEST(PhoneNumberNormalizer, RegionsAndLocales) {
    EXPECT_EQ(PhoneRegion::all().size(), 14u);
    EXPECT_EQ(PhoneRegion::austria().code, "AT");
    EXPECT_EQ(PhoneRegion::region("de")->callingCode, "49");
    // Calling code 1 leads to the US entry.
    EXPECT_EQ(PhoneRegion::regionForCallingCode("1")->code, "US");
    EXPECT_EQ(PhoneRegion::regionForCallingCode("999"), std::nullopt);
    // The region is the part after the underscore, with the encoding or an @ modifier cut off. A
    // locale without a region, or with one that is not in the table, falls back to AT.
    EXPECT_EQ(PhoneRegion::forLocale("de_CH.UTF-8").code, "CH");
    EXPECT_EQ(PhoneRegion::forLocale("en_US@calendar=x").code, "US");
    EXPECT_EQ(PhoneRegion::forLocale("C.UTF-8").code, "AT");
    EXPECT_EQ(PhoneRegion::forLocale("ja_JP.UTF-8").code, "AT");
    EXPECT_EQ(PhoneNumberNormalizer::callingCode("0123"), std::nullopt);
    EXPECT_EQ(PhoneNumberNormalizer::callingCode("123"), "1");
    EXPECT_EQ(PhoneNumberNormalizer::callingCode("435"), "43");
    EXPECT_EQ(PhoneNumberNormalizer::callingCode("351912"), "351");
    // A calling code must be followed by at least one more digit: 351912 gives 351, while 351
    // alone gives nothing. 123 gives 1 by the same rule.
    EXPECT_EQ(PhoneNumberNormalizer::callingCode("351"), std::nullopt);
}

TEST(PhoneNumberNormalizer, JsonFormLeavesOutAbsentFields) {
    auto number = *PhoneNumberNormalizer::forRegionCode("AT").normalize("0664 1234567 x 9");
    nlohmann::json written = number;
    EXPECT_EQ(written["notation"], "nationalWithTrunkPrefix");
    EXPECT_EQ(written["extensionDigits"], "9");
    EXPECT_EQ(written.get<NormalizedPhoneNumber>(), number);
    // Absent values must be left out of the JSON and not written as null, and reading must accept
    // the gaps.
    number.extensionDigits.reset();
    number.regionCode.reset();
    written = number;
    EXPECT_FALSE(written.contains("extensionDigits"));
    EXPECT_FALSE(written.contains("regionCode"));
    EXPECT_EQ(written.get<NormalizedPhoneNumber>(), number);
    // An unknown notation is an error when read; it is not replaced by a default.
    written["notation"] = "local";
    EXPECT_THROW(written.get<NormalizedPhoneNumber>(), nlohmann::json::exception);
}

// The one-pass scanner finds exactly what the regular expression finds.
TEST(PhoneNumberNormalizer, ExtensionScannerAgreesWithTheRegularExpression) {
    // ICU functions do nothing when they are handed a status that already holds an error, so it
    // must start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // Group 1 is lazy but must contain a digit, so the split falls at the first marker after a
    // digit. The dot does not match line ends, which the scanner has to imitate.
    icu::RegexMatcher pattern(
        u"(?i)^(.*?\\d.*?)\\s*(?:;\\s*ext\\s*=|extension|ext\\.?|x|#|,|;|\\s[-\\u2013\\u2014]\\s)\\s*(.*)$", 0, status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Whole markers, parts of markers, several kinds of space and line ends are mixed, as these
    // are the places where a hand-written scanner is most likely to differ from ICU.
    const std::vector<std::string> pieces = {
        "0",         "6",      "1",      " ",       "  ",     "\t",     "\n",     "x",   "X",        "ext",    "EXT.",
        "extension", "ext=",   ";",      "; ext =", ",",      "#",      "-",      " - ", " \u2013 ", "\u2014", "a",
        "+",         "\u00A0", "\u2028", "\r",      "\u000B", "\u0085", "\u3000", "ſ",   "e"};
    // The seed is fixed and the generator's output is laid down by the standard, so a failing text
    // turns up again in the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        int length = 1 + int(random() % 8);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        // The matcher refers to this string and does not copy it, so it must stay alive until the
        // groups have been read.
        icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
        pattern.reset(value);
        UErrorCode error = U_ZERO_ERROR;
        bool found = pattern.find(error);
        auto split = PhoneNumberNormalizer::splitExtension(text);
        // Both must first agree on whether there is a split at all; the parts are compared only
        // when there is one.
        ASSERT_EQ(split.has_value(), found) << "'" << text << "'";
        if (!found) continue;
        std::string main, rest;
        // toUTF8String appends to its target, so both strings have to be new in each round.
        pattern.group(1, error).toUTF8String(main);
        pattern.group(2, error).toUTF8String(rest);
        EXPECT_EQ(split->main, main) << "'" << text << "'";
        EXPECT_EQ(split->rest, rest) << "'" << text << "'";
    }
}

TEST(PhoneNumberNormalizer, LongTextsAreReadWithoutDeepRecursion) {
    auto normalizer = PhoneNumberNormalizer::forRegionCode("AT");
    // About a million digits must be refused for their number without exhausting the stack.
    std::string digits(1 << 20, '5');
    EXPECT_FALSE(normalizer.normalize(digits)) << "too many digits";
    std::string spaced = "0664 1234567";
    // A million spaces stand between the number and its extension marker. They must be skipped
    // without a call per character, and the key must be the same as with a single space.
    spaced += std::string(1 << 20, ' ');
    spaced += "x 1";
    EXPECT_EQ(normalizer.normalize(spaced)->matchKey(), "+436641234567;ext=1");
    std::string lines;
    // Every line offers a possible marker, which is costly for a scanner that starts over at each
    // one. The line ends make the whole text unreadable as a number.
    for (int i = 0; i < 100000; ++i) lines += "1 - x\n";
    EXPECT_FALSE(normalizer.normalize(lines));
}
