/*
 * Keeps a contact store in a plain vector: fetching returns a copy, the export joins the vCard
 * texts of the cards, and apply edits a copy of the vector. Hooks run before the work, so one that
 * throws leaves the cards as they were, though fetchCount and applyCount have already gone up.
 * Identifiers are compared through text::same rather than byte by byte.
 */
#include "DaziruContacts/MemoryContactStore.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/ContactsFrameworkAdapter.h"

#include <algorithm>

namespace daziru::contacts {

MemoryContactStore::MemoryContactStore(std::vector<ContactSnapshot> cards) : cards_(std::move(cards)) {}

std::vector<ContactSnapshot> MemoryContactStore::fetchAllContacts() {
    ++fetchCount;
    if (beforeFetch) beforeFetch();
    return cards_;
}

ContactVCardExport MemoryContactStore::exportAllContactsAsVCard() {
    if (beforeExport) beforeExport();
    ContactVCardExport result;
    for (const ContactSnapshot& card : cards_) result.data += ContactsFrameworkAdapter::vCardText(card);
    result.contactCount = std::int64_t(cards_.size());
    return result;
}

std::map<std::string, std::string> MemoryContactStore::apply(const ContactChangeBatch& batch) {
    ++applyCount;
    if (beforeApply) beforeApply(batch);
    auto find = [&](const std::string& identifier) {
        return std::find_if(cards_.begin(), cards_.end(),
                            [&](const ContactSnapshot& card) { return text::same(card.identifier, identifier); });
    };
    // Check everything first: a failed batch changes nothing.
    for (const ContactUpdate& update : batch.updates) {
        if (find(update.contact.identifier) == cards_.end()) throw ContactNotFoundError(update.contact.identifier);
        if (update.imageSourceIdentifier && find(*update.imageSourceIdentifier) == cards_.end())
            throw ContactNotFoundError(*update.imageSourceIdentifier);
    }
    for (const std::string& identifier : batch.deletions)
        if (find(identifier) == cards_.end()) throw ContactNotFoundError(identifier);
    std::vector<ContactSnapshot> next = cards_;
    auto findNext = [&](const std::string& identifier) {
        return std::find_if(next.begin(), next.end(),
                            [&](const ContactSnapshot& card) { return text::same(card.identifier, identifier); });
    };
    // The picture is looked up in cards_, not in next, so it is the one from before the batch even
    // when an earlier update has already replaced the source card.
    for (const ContactUpdate& update : batch.updates) {
        ContactSnapshot card = update.contact;
        if (update.imageSourceIdentifier) {
            // A source without a picture leaves the card's own.
            const auto& source = *find(*update.imageSourceIdentifier);
            if (source.image) card.image = source.image;
        }
        *findNext(card.identifier) = std::move(card);
    }
    // Deletions run after the updates because findNext must still find the card of each update;
    // its result is dereferenced without another check.
    for (const std::string& identifier : batch.deletions) next.erase(findNext(identifier));
    cards_ = std::move(next);
    // An empty map tells the caller that the saved cards kept their identifiers.
    return {};
}

} // namespace daziru::contacts
