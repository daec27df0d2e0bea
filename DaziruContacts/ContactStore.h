#pragma once

#include "DaziruContacts/ContactSnapshot.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace daziru::contacts {

// The new content of one card. A merged card also names the cards it absorbs, so a store can
// give the survivor what those cards hold beyond the snapshot (notes, categories, own fields).
struct ContactUpdate {
    ContactSnapshot contact;
    std::optional<std::string> imageSourceIdentifier; // the card whose picture the card takes
    std::vector<std::string> absorbedIdentifiers;

    bool operator==(const ContactUpdate&) const = default;
};

struct ContactChangeBatch {
    std::vector<ContactUpdate> updates;
    std::vector<std::string> deletions;
    // All of it or nothing: the store tries no fallback that could leave a part of it done.
    bool allOrNothing = false;

    bool operator==(const ContactChangeBatch&) const = default;
};

// A card file the store could not read, named by its identifier and its path.
struct UnreadableCardFile {
    std::string identifier;
    std::string path;
    std::string reason;
    bool operator==(const UnreadableCardFile&) const = default;
};

struct ContactVCardExport {
    std::string data; // vCard text of every card
    std::int64_t contactCount = 0;
    std::vector<UnreadableCardFile> unreadable; // left out of the data; the store never changes them
};

// An error of a contact store, with the integer code its log lines print.
class ContactStoreError : public std::runtime_error {
public:
    ContactStoreError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
    int code() const { return code_; }
    // The full textual form, as reports print it.
    std::string description() const { return what(); }

private:
    int code_;
};

// No changeable card could be made for this identifier (code 0).
class ContactNotFoundError : public ContactStoreError {
public:
    explicit ContactNotFoundError(const std::string& identifier)
        : ContactStoreError(0, "contactNotFound(\"" + identifier + "\")"), identifier_(identifier) {}
    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
};

// The address book as the engine reads and changes it. Every operation throws on failure.
class ContactStore {
public:
    virtual ~ContactStore() = default;

    virtual std::vector<ContactSnapshot> fetchAllContacts() = 0;
    virtual ContactVCardExport exportAllContactsAsVCard() = 0;
    // Each update's card replaces the stored card of its identifier and every deletion is gone;
    // nothing changes when it throws. Returns the identifiers under which updated cards now
    // live where they differ from the update's (old → new).
    virtual std::map<std::string, std::string> apply(const ContactChangeBatch& batch) = 0;
};

// The error code of any error a store or the framework below it throws (0 for our own).
int errorCode(const std::exception& error);
// The full textual form of an error.
std::string errorDescription(const std::exception& error);

} // namespace daziru::contacts
