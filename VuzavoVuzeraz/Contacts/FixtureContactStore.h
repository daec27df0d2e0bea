#pragma once

#include "DaziruContacts/ContactStore.h"

#include <mutex>
#include <vector>

namespace vuzavo {

// The contacts fixture's address book: a list of cards in memory, never written to disk. Every
// operation takes the store's lock, so a fetch or an export never sees a half-applied batch;
// none of them ever throws.
class FixtureContactStore final : public daziru::contacts::ContactStore {
public:
    explicit FixtureContactStore(std::vector<daziru::contacts::ContactSnapshot> contacts);

    std::vector<daziru::contacts::ContactSnapshot> fetchAllContacts() override;
    // vCard 3.0 text of every card (see vCardText).
    daziru::contacts::ContactVCardExport exportAllContactsAsVCard() override;
    // Each update replaces the first card of its identifier in place (an unknown one is ignored),
    // then every card named in the deletions goes. Nothing is ever renamed.
    std::map<std::string, std::string> apply(const daziru::contacts::ContactChangeBatch& batch) override;

    // One block per card, CR LF line ends, no folding: BEGIN, VERSION:3.0, N (family; given;
    // middle), FN, ORG and TITLE when not empty, TEL;TYPE=CELL, EMAIL;TYPE=INTERNET,
    // ADR;TYPE=HOME (street, city, postal code, country), BDAY when month and day are known, END.
    static std::string vCardText(const std::vector<daziru::contacts::ContactSnapshot>& contacts);
    // "\" "\\", ";" "\;", "," "\,", line feed "\n"; everything else passes unchanged.
    static std::string escaped(const std::string& value);

private:
    std::mutex mutex_;
    std::vector<daziru::contacts::ContactSnapshot> contacts_;
};

} // namespace vuzavo
