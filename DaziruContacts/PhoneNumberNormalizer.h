#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

// Dialling rules of one country, from the normaliser's own table.
struct PhoneRegion {
    std::string code;        // ISO 3166 code, upper case
    std::string callingCode; // without "+"
    std::optional<std::string> trunkPrefix;
    bool dropsTrunkAfterCountryCode = true;
    std::vector<std::string> internationalPrefixes;
    int minimumNationalLength = 0;
    int maximumNationalLength = 0;
    int carrierCodeLength = 0;

    // The fourteen regions, in lookup order.
    static const std::vector<PhoneRegion>& all();
    static const PhoneRegion& austria();
    static std::optional<PhoneRegion> region(std::string_view code);
    static std::optional<PhoneRegion> regionForCallingCode(std::string_view callingCode);
    // The region of LC_ALL, else LANG ("de_AT.UTF-8" is AT); Austria when there is none in the table.
    static PhoneRegion current();
    // The same from a locale name.
    static PhoneRegion forLocale(std::string_view localeName);

    bool operator==(const PhoneRegion&) const = default;
};

enum class PhoneNumberNotation { international, nationalWithTrunkPrefix, nationalWithoutTrunkPrefix };
std::string_view rawValue(PhoneNumberNotation notation);
std::optional<PhoneNumberNotation> phoneNumberNotationFromRawValue(std::string_view name);

struct NormalizedPhoneNumber {
    std::string countryCallingCode;
    std::string nationalNumber;
    std::optional<std::string> extensionDigits;
    std::optional<std::string> regionCode;
    PhoneNumberNotation notation = PhoneNumberNotation::international;
    bool isMatchable = false;

    std::string e164() const;
    // "+", calling code, national number and ";ext=" with the extension; none unless matchable.
    std::optional<std::string> matchKey() const;

    bool operator==(const NormalizedPhoneNumber&) const = default;
};

void to_json(nlohmann::json& json, const NormalizedPhoneNumber& value);
void from_json(const nlohmann::json& json, NormalizedPhoneNumber& value);

// Reads phone numbers as users type them into cards.
class PhoneNumberNormalizer {
public:
    static constexpr std::size_t minimumMatchableLength = 6;

    explicit PhoneNumberNormalizer(PhoneRegion defaultRegion);
    // Austria when the code is not in the table.
    static PhoneNumberNormalizer forRegionCode(std::string_view regionCode);

    const PhoneRegion& defaultRegion() const { return region_; }

    std::optional<NormalizedPhoneNumber> normalize(std::string_view text) const;
    bool isSameNumber(std::string_view a, std::string_view b) const;

    // Decimal digits of any script as ASCII digits, the full-width plus as "+".
    static std::string asciiDigits(std::string_view text);
    static std::optional<std::string> callingCode(std::string_view digits);

    // The main part and the extension text, split at the first extension separator; none when
    // the text has no such separator after a digit.
    struct ExtensionSplit {
        std::string main;
        std::string rest;
    };
    static std::optional<ExtensionSplit> splitExtension(std::string_view text);

    bool operator==(const PhoneNumberNormalizer&) const = default;

private:
    std::optional<NormalizedPhoneNumber> readInternationally(const std::string& digits,
                                                             const std::optional<std::string>& extension) const;
    std::optional<NormalizedPhoneNumber> readNationally(const std::string& digits,
                                                        const std::optional<std::string>& extension) const;

    PhoneRegion region_;
};

} // namespace daziru::contacts
