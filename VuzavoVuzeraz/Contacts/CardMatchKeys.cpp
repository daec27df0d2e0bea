/*
 * Turns a card's phone numbers and e-mail addresses into comparable keys and remembers them per
 * card. add() stores the raw values beside the keys read from them, and find() compares those
 * values again, so a card whose values changed since then gets no stale keys. One identifier can
 * hold several entries, one for each distinct set of values.
 */
#include "VuzavoVuzeraz/Contacts/CardMatchKeys.h"

#include "DaziruContacts/TextNormalization.h"

namespace vuzavo {

using daziru::contacts::ContactSnapshot;
using daziru::contacts::PhoneNumberNormalizer;

CardMatchKeys CardMatchKeys::of(const ContactSnapshot& card, const PhoneNumberNormalizer& normalizer) {
    CardMatchKeys keys;
    keys.phones.reserve(card.phoneNumbers.size());
    for (const auto& phone : card.phoneNumbers) {
        auto number = normalizer.normalize(phone.value);
        // A number without a key still takes its place, so keys.phones[i] belongs to
        // card.phoneNumbers[i].
        keys.phones.push_back(number ? number->matchKey() : std::nullopt);
    }
    keys.emails.reserve(card.emailAddresses.size());
    for (const auto& email : card.emailAddresses)
        keys.emails.push_back(daziru::contacts::ContactTextNormalizer::emailKey(email.value));
    return keys;
}

bool MatchKeyCache::sameValues(const Entry& entry, const ContactSnapshot& card) {
    if (entry.phones.size() != card.phoneNumbers.size() || entry.emails.size() != card.emailAddresses.size())
        return false;
    for (std::size_t i = 0; i < entry.phones.size(); ++i)
        if (entry.phones[i] != card.phoneNumbers[i].value) return false;
    for (std::size_t i = 0; i < entry.emails.size(); ++i)
        if (entry.emails[i] != card.emailAddresses[i].value) return false;
    return true;
}

void MatchKeyCache::add(const ContactSnapshot& card, const PhoneNumberNormalizer& normalizer) {
    auto& list = entries_[card.identifier];
    Entry entry;
    for (const auto& phone : card.phoneNumbers) entry.phones.push_back(phone.value);
    for (const auto& email : card.emailAddresses) entry.emails.push_back(email.value);
    // Values already held for this identifier return before the parsing, so size_ counts distinct
    // entries.
    for (const Entry& known : list)
        if (known.phones == entry.phones && known.emails == entry.emails) return;
    entry.keys = CardMatchKeys::of(card, normalizer);
    list.push_back(std::move(entry));
    ++size_;
}

const CardMatchKeys* MatchKeyCache::find(const ContactSnapshot& card) const {
    auto found = entries_.find(card.identifier);
    if (found == entries_.end()) return nullptr;
    // The pointer reaches into the entry list: a later add() under the same identifier may
    // invalidate it.
    for (const Entry& entry : found->second)
        if (sameValues(entry, card)) return &entry.keys;
    return nullptr;
}

} // namespace vuzavo
