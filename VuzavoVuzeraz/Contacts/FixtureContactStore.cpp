/*
 * Answers fetches, exports and change batches from one list of cards, which the constructor takes
 * over and a mutex guards. A fetch hands out a copy of the list. An export turns it into vCard
 * text through two static helpers without state: one lays out the cards, the other escapes the
 * text values before they go between separators.
 */
#include "VuzavoVuzeraz/Contacts/FixtureContactStore.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace vuzavo {

using daziru::contacts::ContactChangeBatch;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::ContactVCardExport;

FixtureContactStore::FixtureContactStore(std::vector<ContactSnapshot> contacts) : contacts_(std::move(contacts)) {}

std::vector<ContactSnapshot> FixtureContactStore::fetchAllContacts() {
    std::lock_guard lock(mutex_);
    return contacts_;
}

ContactVCardExport FixtureContactStore::exportAllContactsAsVCard() {
    // std::mutex cannot be locked twice by one thread, so this reads contacts_ directly; calling
    // fetchAllContacts from here would lock again.
    std::lock_guard lock(mutex_);
    return ContactVCardExport{vCardText(contacts_), std::int64_t(contacts_.size())};
}

std::map<std::string, std::string> FixtureContactStore::apply(const ContactChangeBatch& batch) {
    std::lock_guard lock(mutex_);
    for (const auto& update : batch.updates) {
        auto it = std::find_if(contacts_.begin(), contacts_.end(),
                               [&](const ContactSnapshot& card) { return card.identifier == update.contact.identifier; });
        if (it != contacts_.end()) *it = update.contact;
    }
    // The deletions run after the updates, so a card named in both is gone at the end. The set
    // also absorbs an identifier listed twice, and an unknown one matches no card.
    std::set<std::string> deletions(batch.deletions.begin(), batch.deletions.end());
    std::erase_if(contacts_, [&](const ContactSnapshot& card) { return deletions.count(card.identifier) > 0; });
    return {};
}

std::string FixtureContactStore::escaped(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ',':
            out += "\\,";
            break;
        // A raw line feed would end the property line in the middle of its value.
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string FixtureContactStore::vCardText(const std::vector<ContactSnapshot>& contacts) {
    std::string text;
    for (const ContactSnapshot& card : contacts) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        // The semicolons between the fields are added outside escaped(), so one inside a name
        // cannot shift the fields: "A;B" becomes "A\;B". The closing ";;" leaves prefix and suffix
        // empty.
        text += "N:" + escaped(card.familyName) + ";" + escaped(card.givenName) + ";" + escaped(card.middleName) +
                ";;\r\n";
        text += "FN:" + escaped(card.displayName()) + "\r\n";
        if (!card.organizationName.empty()) text += "ORG:" + escaped(card.organizationName) + "\r\n";
        if (!card.jobTitle.empty()) text += "TITLE:" + escaped(card.jobTitle) + "\r\n";
        for (const auto& phone : card.phoneNumbers) text += "TEL;TYPE=CELL:" + escaped(phone.value) + "\r\n";
        for (const auto& email : card.emailAddresses) text += "EMAIL;TYPE=INTERNET:" + escaped(email.value) + "\r\n";
        for (const auto& address : card.postalAddresses) {
            const auto& a = address.value;
            // Post office box, extended address and, after the city, the region stay empty.
            text += "ADR;TYPE=HOME:;;" + escaped(a.street) + ";" + escaped(a.city) + ";;" + escaped(a.postalCode) +
                    ";" + escaped(a.country) + "\r\n";
        }
        // The formats pad with zeros: 14 March 1978 gives 1978-03-14, and 1 July without a year
        // gives --07-01.
        if (card.birthday && card.birthday->month && card.birthday->day) {
            char date[48];
            if (card.birthday->year)
                std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld", static_cast<long long>(*card.birthday->year),
                              static_cast<long long>(*card.birthday->month),
                              static_cast<long long>(*card.birthday->day));
            else
                std::snprintf(date, sizeof date, "--%02lld-%02lld", static_cast<long long>(*card.birthday->month),
                              static_cast<long long>(*card.birthday->day));
            text += "BDAY:" + std::string(date) + "\r\n";
        }
        text += "END:VCARD\r\n";
    }
    return text;
}

} // namespace vuzavo
