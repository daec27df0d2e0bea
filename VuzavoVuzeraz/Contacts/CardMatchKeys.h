#pragma once

#include "DaziruContacts/ContactSnapshot.h"
#include "DaziruContacts/PhoneNumberNormalizer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// The match keys of one card's phone numbers and e-mail addresses, in card order: what the
// duplicate finder compares (none where a value cannot be read as a number or an address).
struct CardMatchKeys {
    std::vector<std::optional<std::string>> phones;
    std::vector<std::optional<std::string>> emails;

    static CardMatchKeys of(const daziru::contacts::ContactSnapshot& card,
                            const daziru::contacts::PhoneNumberNormalizer& normalizer);
    bool operator==(const CardMatchKeys&) const = default;
};

// The keys of every card of an analysis, worked out once with it (on the worker) so that drawing
// a card parses nothing. Found by the card's identifier and its phone and e-mail values, so the
// merged card of a group (which carries its survivor's identifier) has its own entry.
class MatchKeyCache {
public:
    void add(const daziru::contacts::ContactSnapshot& card, const daziru::contacts::PhoneNumberNormalizer& normalizer);
    // The card's keys; none for a card the analysis did not hold.
    const CardMatchKeys* find(const daziru::contacts::ContactSnapshot& card) const;
    std::size_t size() const { return size_; }

    bool operator==(const MatchKeyCache&) const = default;

private:
    struct Entry {
        std::vector<std::string> phones; // the values the keys were read from
        std::vector<std::string> emails;
        CardMatchKeys keys;
        bool operator==(const Entry&) const = default;
    };
    static bool sameValues(const Entry& entry, const daziru::contacts::ContactSnapshot& card);

    std::map<std::string, std::vector<Entry>> entries_;
    std::size_t size_ = 0;
};

} // namespace vuzavo
