// Our reading of valid numbers of the table's regions beside libphonenumber's.

#include "DaziruContacts/PhoneNumberNormalizer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <phonenumbers/phonenumberutil.h>
#include <random>
#include <set>

using namespace daziru::contacts;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The library's E164 format carries no extension, so a non-empty one is added by hand: +43 1
// 234567 with extension 12 becomes +431234567;ext=12, the spelling matchKey is compared with.
std::string libraryKey(const PhoneNumberUtil& util, const PhoneNumber& number) {
    std::string e164;
    util.Format(number, PhoneNumberUtil::E164, &e164);
    if (number.has_extension() && !number.extension().empty()) e164 += ";ext=" + number.extension();
    return e164;
}

} // namespace

// Starts from the library's example number for each region and type; a type without an example is
// passed over. Differences are gathered in a set, so a text drawn twice is reported once, and all
// are reported together at the end.
TEST(PhoneNumberOracle, MatchKeysEqualLibphonenumbersE164OnValidNumbers) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    const PhoneNumberUtil::PhoneNumberType types[] = {PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE,
                                                      PhoneNumberUtil::TOLL_FREE,  PhoneNumberUtil::PREMIUM_RATE,
                                                      PhoneNumberUtil::VOIP,       PhoneNumberUtil::PAGER,
                                                      PhoneNumberUtil::UAN,        PhoneNumberUtil::PERSONAL_NUMBER};
    std::mt19937_64 random(11);
    int compared = 0;
    std::set<std::string> disagreements;
    for (const PhoneRegion& region : PhoneRegion::all()) {
        PhoneNumberNormalizer normalizer(region);
        for (auto type : types) {
            PhoneNumber example;
            if (!util.GetExampleNumberForType(region.code, type, &example)) continue;
            for (int variant = 0; variant < 40; ++variant) {
                PhoneNumber number = example;
                // Vary the last digits and keep only numbers the library calls valid.
                std::uint64_t national = number.national_number();
                // Variant 0 keeps the example itself. The others swap only the last three digits:
                // 664123456 with a draw of 78 becomes 664123000 + 78 = 664123078. The fixed seed
                // repeats the same draws on every run.
                std::uint64_t last = variant ? random() % 1000 : national % 1000;
                number.set_national_number(national - national % 1000 + last);
                if (!util.IsValidNumber(number)) continue;
                // One variant in four (3, 7 and so on up to 39) gets an extension from 1 to 999,
                // unless it was dropped as invalid.
                if (variant % 4 == 3) number.set_extension(std::to_string(1 + random() % 999));
                for (auto format : {PhoneNumberUtil::NATIONAL, PhoneNumberUtil::INTERNATIONAL, PhoneNumberUtil::E164}) {
                    std::string written;
                    util.Format(number, format, &written);
                    // Without this the E164 text would lack the extension that the expected key
                    // holds.
                    if (number.has_extension() && format == PhoneNumberUtil::E164)
                        written += " ext. " + number.extension();
                    auto ours = normalizer.normalize(written);
                    std::string expected = libraryKey(util, number);
                    // A number without a match key and a text in which no number was found stay
                    // apart in the message.
                    std::string got = ours ? ours->matchKey().value_or("(not matchable)") : "(no number)";
                    ++compared;
                    if (got != expected)
                        disagreements.insert(region.code + " " + written + ": " + got + " / " + expected);
                }
            }
        }
    }
    // The known differences, each a rule of our own table: see the contacts notes.
    const std::set<std::string> known = {};
    std::set<std::string> unexpected;
    for (const auto& line : disagreements)
        if (!known.count(line)) unexpected.insert(line);
    for (const auto& line : unexpected) ADD_FAILURE() << line;
    // Without examples there would be no disagreements either, and the test would pass on nothing.
    // One type of one region gives at most 40 * 3 = 120 texts.
    EXPECT_GT(compared, 500);
    std::printf("compared %d texts\n", compared);
}
