#pragma once

#include "DaziruContacts/ContactSnapshot.h"
#include "DaziruContacts/VCard.h"

#include <cstdint>
#include <string>

namespace daziru::contacts {

// Converts between snapshots and the address book's own records, vCards. Writing a snapshot
// onto a card changes only what differs: untouched lines, unknown properties and parameters stay
// as they were, and an entry that is still wanted keeps its very line.
struct ContactsFrameworkAdapter {
    static ContactSnapshot snapshot(const VCard& card, const std::string& identifier);
    // Never touches the picture. Marks the card changed when it wrote anything.
    static void apply(const ContactSnapshot& snapshot, VCard& card);
    // A new card made from the snapshot alone, as vCard 3.0 text.
    static std::string vCardText(const ContactSnapshot& snapshot);
    // Decoded size of a PHOTO line's data (0 for a picture given by address).
    static std::int64_t pictureByteCount(const VCardProperty& photo);
    // The properties a snapshot covers; everything else is the card's own.
    static bool isSnapshotProperty(const std::string& name);
};

} // namespace daziru::contacts
