// Reads the same phone texts with our normaliser and with libphonenumber (parse, then format as
// E.164) and prints the wall seconds of each and how many texts both read to the same key.
//
//   phone_normalize [--texts N]

#include "DaziruContacts/PhoneNumberNormalizer.h"
#include "tests/DaziruContacts/AddressBookGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <phonenumbers/phonenumberutil.h>
#include <random>
#include <string>

using namespace daziru::contacts;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

int main(int argc, char** argv) {
    std::size_t count = 1'000'000;
    // Any other arguments leave the count at a million.
    if (argc == 3 && std::string(argv[1]) == "--texts") count = std::strtoull(argv[2], nullptr, 10);
    // The fixed seed gives the same texts on every run, so timings can be compared between runs.
    std::mt19937_64 random(3);
    std::vector<std::string> texts;
    texts.reserve(count);
    // The empty ending stands three times among six, so about half of the texts carry no suffix.
    const char* extras[] = {"", "", "", " ext. 12", " x7", ", home"};
    for (std::size_t i = 0; i < count; ++i) {
        // The range is 1,000,000 to 9,999,999: seven digits, never with a leading zero.
        std::string subscriber = generated::digitsOf(1'000'000 + random() % 9'000'000, 7);
        texts.push_back(generated::writtenNumber(subscriber, int(random() % 6)) + extras[random() % 6]);
    }

    PhoneNumberNormalizer ours(PhoneRegion::austria());
    std::size_t oursRead = 0;
    // Sized before the clock starts; a text we can't read keeps an empty key, which never equals
    // an E.164 string.
    std::vector<std::string> oursKeys(count);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i)
        if (auto number = ours.normalize(texts[i])) {
            ++oursRead;
            oursKeys[i] = number->matchKey().value_or("");
        }
    auto oursDone = std::chrono::steady_clock::now();

    // Fetched before the library's clock starts, because the first call builds the singleton and
    // loads its metadata.
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    std::size_t libraryRead = 0, same = 0;
    std::string e164;
    auto libraryStart = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        PhoneNumber number;
        if (util.Parse(texts[i], "AT", &number) != PhoneNumberUtil::NO_PARSING_ERROR) continue;
        ++libraryRead;
        util.Format(number, PhoneNumberUtil::E164, &e164);
        // E.164 output leaves the extension out, so it is added here: extension 12 appends
        // ";ext=12". Without this, numbers differing only in extension would share a key.
        if (number.has_extension()) e164 += ";ext=" + number.extension();
        if (e164 == oursKeys[i]) ++same;
    }
    auto libraryDone = std::chrono::steady_clock::now();
    double oursSeconds = std::chrono::duration<double>(oursDone - start).count();
    double librarySeconds = std::chrono::duration<double>(libraryDone - libraryStart).count();
    // A ratio below 1 means ours was faster: 0.5 s against 2 s prints 0.25.
    std::printf(
        "texts=%zu ours_s=%.3f ours_read=%zu libphonenumber_s=%.3f libphonenumber_read=%zu same_key=%zu ratio=%.2f\n",
        count, oursSeconds, oursRead, librarySeconds, libraryRead, same, oursSeconds / librarySeconds);
    return 0;
}
