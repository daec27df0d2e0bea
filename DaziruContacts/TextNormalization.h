#pragma once

#include "DaziruContacts/ContactSnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

// Comparison keys for the free text of cards. Keys are compared only with keys of the same
// operation; they are never shown or stored.
struct ContactTextNormalizer {
    // Lower-cased, "ß" as "ss", case, marks and full-width forms folded, then "ae", "oe", "ue"
    // read as "a", "o", "u".
    static std::string fold(std::string_view text);
    // fold with runs of white space collapsed to one space and none at the ends.
    static std::string plainKey(std::string_view text);
    // Folded runs of letters, marks and digits, in text order.
    static std::vector<std::string> nameTokens(std::string_view text);
    // The tokens sorted and joined by one space; none without a token.
    static std::optional<std::string> nameKey(std::string_view text);
    // One name's tokens are all found in the other's (an initial matches a word it begins).
    static bool namesAreCompatible(std::string_view a, std::string_view b);
    // The same test on tokens already taken with nameTokens.
    static bool tokensAreCompatible(const std::vector<std::string>& a, const std::vector<std::string>& b);
    static bool hasDiacritics(std::string_view text);
    static std::optional<std::string> emailKey(std::string_view text);
    static bool looksLikeEmail(std::string_view text);
    // Street, postal code and city, folded to letters and digits: "street|code|city".
    static std::string addressKey(const PostalAddressValue& address);
    // All eight fields folded the same way (the street rule on the street), for merging two
    // addresses into one entry only when they are the same address.
    static std::string fullAddressKey(const PostalAddressValue& address);
    static std::string urlKey(std::string_view text);
};

} // namespace daziru::contacts
