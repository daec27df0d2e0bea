#pragma once

#include "DaziruContacts/ContactStore.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace daziru::contacts {

// An address book kept in memory, with the effects a store must have; for fixture runs and
// tests. Pictures are their byte counts. Hooks let tests make an operation fail.
class MemoryContactStore : public ContactStore {
public:
    explicit MemoryContactStore(std::vector<ContactSnapshot> cards = {});

    std::vector<ContactSnapshot> fetchAllContacts() override;
    ContactVCardExport exportAllContactsAsVCard() override;
    std::map<std::string, std::string> apply(const ContactChangeBatch& batch) override;

    const std::vector<ContactSnapshot>& cards() const { return cards_; }
    std::vector<ContactSnapshot>& cards() { return cards_; }

    // Called before each operation; throw from it to make the operation fail.
    std::function<void()> beforeFetch;
    std::function<void()> beforeExport;
    std::function<void(const ContactChangeBatch&)> beforeApply;
    int fetchCount = 0;
    int applyCount = 0;

private:
    std::vector<ContactSnapshot> cards_;
};

} // namespace daziru::contacts
