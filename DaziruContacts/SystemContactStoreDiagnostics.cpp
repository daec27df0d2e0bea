// The diagnostic and self-test reports of the folder store.

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/IcuText.h"
#include "DaziruContacts/MergeExecutor.h"
#include "DaziruContacts/ReportText.h"
#include "DaziruContacts/SystemContactStore.h"
#include "DaziruPlatform/FileSystem.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <unordered_map>

namespace daziru::contacts {

using nlohmann::json;

namespace {

// Marks the cards that selfTestMerge creates. Its cleanup deletes whatever card carries this
// family name, so the value has to be one that no real contact uses. The variants change only the
// given name, so the mark survives them.
constexpr const char* kSelfTestFamily = "DaziruSelfTest";

// The first n characters (code points).
std::string prefix(std::string_view text, std::size_t n) {
    // decodeAt moves the byte offset past one code point at a time, so the cut never splits a
    // UTF-8 sequence. Text with fewer than n code points comes back whole.
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < n; ++count) icu::decodeAt(text, at);
    return std::string(text.substr(0, at));
}

std::string describe(const std::exception& error) { return errorDescription(error); }

// The snapshot's fields by name, each in its written form.
std::vector<std::pair<std::string, std::string>> fieldForms(const ContactSnapshot& card) {
    // A key missing from the JSON gives an empty form, which differs from the form of an empty
    // string, since that is dumped as two quotation marks. The fixed name list gives each card the
    // same length and order, which lets diagnose compare two results index by index.
    json written = card;
    std::vector<std::pair<std::string, std::string>> fields;
    for (const char* name : {"identifier", "kind",         "namePrefix",     "givenName",        "middleName",
                             "familyName", "nameSuffix",   "nickname",       "organizationName", "departmentName",
                             "jobTitle",   "phoneNumbers", "emailAddresses", "postalAddresses",  "urlAddresses",
                             "birthday",   "dates",        "socialProfiles", "instantMessages",  "image"})
        fields.emplace_back(name, written.contains(name) ? written[name].dump() : "");
    return fields;
}

} // namespace

std::string SystemContactStore::accountOf(const std::string& identifier) const {
    // The account is the folder part before the first slash: "work/a.vcf" gives "work", while
    // "a.vcf" gives an empty string. Callers read the empty string as the root folder and print
    // root_ for it.
    std::size_t slash = identifier.find('/');
    return slash == std::string::npos ? std::string() : identifier.substr(0, slash);
}

// Writes a duplicate of a card under a new name and returns that name, so the self-tests can
// change the duplicate and leave the original alone. The caller has to remove it, which the
// callers here do with removeQuietly. A failing read or write throws to the caller.
std::string SystemContactStore::addCopy(const std::string& identifier) {
    VCard card = readCard(identifier);
    std::string copyIdentifier;
    // Tries numbered names until one cannot be read as a file, such as "copy-4711-0-12345.vcf" for
    // process 4711. The attempt number separates repeated copies of the same card, and the
    // remainder keeps the hash part to five digits at most. The name has no slash, so the copy
    // lies in the root folder even when the original belongs to an account.
    for (int attempt = 0; attempt < 100 && copyIdentifier.empty(); ++attempt) {
        std::string candidate = "copy-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + "-" +
                                std::to_string(std::hash<std::string>{}(identifier) % 100000) + ".vcf";
        if (!readFile(candidate, nullptr)) copyIdentifier = candidate;
    }
    // The copy's own UID keeps clients that index cards by UID apart from the original.
    for (auto& property : card.properties)
        if (property.name == "UID") {
            // Cuts the four characters of ".vcf", so "copy-4711-0-12345.vcf" gets the UID
            // "copy-4711-0-12345". The raw form is emptied with it, so the old UID text does not
            // stay beside the new value. A card without a UID gets none.
            property.value = copyIdentifier.substr(0, copyIdentifier.size() - 4);
            property.raw.clear();
        }
    card.changed = true;
    execute({Operation{Operation::Kind::add, copyIdentifier, card.serialized()}}, "add");
    Stamp stamp;
    // Records the stamp of the file just written under its new identifier, as selfTestMerge does
    // for its own cards. Nothing is recorded if the file cannot be read back.
    if (readFile(copyIdentifier, &stamp)) seen_[copyIdentifier] = stamp;
    return copyIdentifier;
}

// Cleanup that must not stop its caller: a failure for one card is swallowed, so the loops that
// call this go on to the next. The caller does not learn that a card was left behind. The result
// of readChecked is unused, but the call matters, because an exception from it keeps the delete
// from running.
void SystemContactStore::removeQuietly(const std::string& identifier) {
    try {
        readChecked(identifier);
        execute({Operation{Operation::Kind::remove, identifier, {}}}, "delete");
    } catch (const std::exception&) {}
}

// Compares the source cards stored in each plan with the cards as they are now, and writes nothing
// to the store. If fetching fails, the card list stays empty and each source is reported as
// MISSING.
std::string SystemContactStore::diagnose(const std::vector<MergeSuggestion>& suggestions) {
    std::string report = "contacts diagnose: " + std::to_string(suggestions.size()) + " plans\n";
    std::vector<ContactSnapshot> cards;
    try {
        cards = fetchAllContacts();
    } catch (const std::exception&) {}
    // Holds pointers into cards, so that vector must not change while the map is in use. If an
    // identifier occurred twice, try_emplace would keep the first card.
    std::unordered_map<std::string, const ContactSnapshot*> current;
    for (const auto& card : cards) current.try_emplace(card.identifier, &card);
    for (const auto& suggestion : suggestions) {
        std::vector<std::string> removed;
        for (const auto& identifier : suggestion.removedIdentifiers) removed.push_back(prefix(identifier, 8));
        report += "plan " + prefix(suggestion.groupID, 12) + ": survivor " + prefix(suggestion.survivorIdentifier, 8) +
                  ", removes " + report::quotedList(removed) + "\n";
        for (const auto& source : suggestion.sourceContacts) {
            std::string line = "  " + prefix(source.identifier, 8) + " '" + source.displayName() + "'";
            auto found = current.find(source.identifier);
            if (found == current.end()) {
                line += " MISSING";
            } else if (*found->second == source) {
                line += " unchanged";
            } else {
                // Names the fields whose written forms differ. A difference outside the list in
                // fieldForms would leave CHANGED with no name after it.
                line += " CHANGED:";
                auto before = fieldForms(source), now = fieldForms(*found->second);
                for (std::size_t i = 0; i < before.size(); ++i)
                    if (before[i].second != now[i].second) line += " " + before[i].first;
            }
            std::string account = accountOf(source.identifier);
            // A card in the root folder is shown as 1 with the root path, a card in an account
            // folder as 3 with the folder's name. diagnoseLinks uses the same two digits.
            line += ", account " + std::string(account.empty() ? "1 " : "3 ") + (account.empty() ? root_ : account);
            report += line + "\n";
        }
    }
    return report;
}

// Runs several ways of saving a merge against the live store, each on a fresh pair of test cards.
// OK means that nothing threw; the stored result is not read back. An exception becomes a FAIL
// line and the next variant still runs.
std::string SystemContactStore::selfTestMerge() {
    std::string report = "contacts selftest\n";
    // Finds test cards by family name and not by remembered identifiers, so it also clears what a
    // failed variant or an interrupted earlier run left behind. If the fetch fails, nothing is
    // removed.
    auto removeTestCards = [&]() {
        std::vector<ContactSnapshot> cards;
        try {
            cards = fetchAllContacts();
        } catch (const std::exception&) {}
        for (const auto& card : cards)
            if (card.familyName == kSelfTestFamily) removeQuietly(card.identifier);
    };
    auto create = [&](const char* given) {
        ContactSnapshot card;
        card.givenName = given;
        card.familyName = kSelfTestFamily;
        card.phoneNumbers = {{"CELL", "+43 699 00000000"}};
        // Gives "selftest-A-4711.vcf" for the card "A" in process 4711. The variants use the same
        // two names again, so they rely on the sweep that runs before each of them.
        std::string identifier = "selftest-" + std::string(given) + "-" + std::to_string(::getpid()) + ".vcf";
        execute({Operation{Operation::Kind::add, identifier, ContactsFrameworkAdapter::vCardText(card)}}, "add");
        Stamp stamp;
        if (readFile(identifier, &stamp)) seen_[identifier] = stamp;
        return identifier;
    };
    // Reads the card from its file again, so the snapshot matches what is stored, and changes only
    // the given name. The report can thus trace a failure to the saving and not to a complex
    // merge.
    auto mergedOf = [&](const std::string& identifier) {
        VCard card = readCard(identifier);
        ContactSnapshot merged = ContactsFrameworkAdapter::snapshot(card, identifier);
        merged.givenName = "Merged";
        return merged;
    };
    const std::vector<std::pair<std::string, std::function<void(const std::string&, const std::string&)>>> variants = {
        {"current: unified copy, all keys, update+delete",
         [&](const std::string& a, const std::string& b) {
             // Updates the first card and deletes the second in a single batch, the full shape of
             // a merge.
             apply(ContactChangeBatch{{ContactUpdate{mergedOf(a), std::nullopt, {}}}, {b}});
         }},
        {"update only, all keys",
         [&](const std::string& a, const std::string&) {
             // The empty delete list leaves the second card in place; the next sweep removes it.
             // Set against the variant above, this shows whether a failure comes from the update
             // or the delete.
             apply(ContactChangeBatch{{ContactUpdate{mergedOf(a), std::nullopt, {}}}, {}});
         }},
        {"update only, keys without image",
         [&](const std::string& a, const std::string&) {
             ContactSnapshot merged = mergedOf(a);
             merged.image.reset();
             // Does without the batch: the adapter writes the snapshot into the card, and a single
             // update operation is executed directly, only if the adapter marked the card as
             // changed.
             VCard card = readCard(a);
             ContactsFrameworkAdapter::apply(merged, card);
             if (card.changed) execute({Operation{Operation::Kind::update, a, card.serialized()}}, "updates");
         }},
        {"update only, names and phones",
         [&](const std::string& a, const std::string&) {
             VCard card = readCard(a);
             ContactSnapshot now = ContactsFrameworkAdapter::snapshot(card, a);
             now.givenName = "Merged";
             ContactsFrameworkAdapter::apply(now, card);
             execute({Operation{Operation::Kind::update, a, card.serialized()}}, "updates");
         }},
    };
    for (const auto& [label, variant] : variants) {
        removeTestCards();
        try {
            std::string a = create("A");
            std::string b = create("B");
            variant(a, b);
            report += "  OK    " + label + "\n";
        } catch (const std::exception& error) {
            report += "  FAIL  " + label + ": " + describe(error) + "\n";
        }
    }
    removeTestCards();
    return report;
}

// Tries each plan's merged values on a copy of the survivor, one field group after another, to
// show which group fails to save. The survivor itself is only read. If the copy cannot be made,
// the plan gets a "setup failed" line and the next one follows.
std::string SystemContactStore::selfTestRealMerges(const std::vector<MergeSuggestion>& suggestions) {
    std::string report = "contacts selftest real\n";
    using Group = std::function<void(ContactSnapshot&, const ContactSnapshot&, VCard&)>;
    // Removes the named properties from the card before the adapter applies the snapshot, so the
    // group's values are written anew instead of being matched with existing lines. The snapshot
    // was taken earlier and does not lose its fields through this.
    auto dropAll = [](VCard& card, std::initializer_list<const char*> names) {
        std::erase_if(card.properties, [&](const VCardProperty& p) {
            return std::any_of(names.begin(), names.end(), [&](const char* name) { return p.name == name; });
        });
    };
    // The order counts, since the groups work on the same copy and their saved changes add up. The
    // first group writes the whole target, so after it succeeds the later ones save values that
    // the copy already holds.
    const std::vector<std::pair<std::string, Group>> groups = {
        {"all (current)", [](ContactSnapshot& now, const ContactSnapshot& target, VCard&) { now = target; }},
        {"type", [](ContactSnapshot& now, const ContactSnapshot& target, VCard&) { now.kind = target.kind; }},
        {"names",
         [](ContactSnapshot& now, const ContactSnapshot& t, VCard&) {
             now.givenName = t.givenName;
             now.familyName = t.familyName;
             now.middleName = t.middleName;
             now.namePrefix = t.namePrefix;
             now.nameSuffix = t.nameSuffix;
             now.nickname = t.nickname;
         }},
        {"organization",
         [](ContactSnapshot& now, const ContactSnapshot& t, VCard&) {
             now.organizationName = t.organizationName;
             now.departmentName = t.departmentName;
             now.jobTitle = t.jobTitle;
         }},
        {"phones",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"TEL"});
             now.phoneNumbers = t.phoneNumbers;
         }},
        {"emails",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"EMAIL"});
             now.emailAddresses = t.emailAddresses;
         }},
        {"postal",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"ADR"});
             now.postalAddresses = t.postalAddresses;
         }},
        {"urls",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"URL"});
             now.urlAddresses = t.urlAddresses;
         }},
        {"birthday",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"BDAY"});
             now.birthday = t.birthday;
         }},
        {"dates",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"X-ABDATE", "ANNIVERSARY", "X-ANNIVERSARY"});
             now.dates = t.dates;
         }},
        {"social",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"X-SOCIALPROFILE"});
             now.socialProfiles = t.socialProfiles;
         }},
        {"im",
         [&](ContactSnapshot& now, const ContactSnapshot& t, VCard& c) {
             dropAll(c, {"IMPP"});
             now.instantMessages = t.instantMessages;
         }},
    };
    for (const auto& suggestion : suggestions) {
        std::vector<std::string> copies;
        try {
            copies.push_back(addCopy(suggestion.survivorIdentifier));
        } catch (const std::exception& error) {
            report += "plan " + prefix(suggestion.groupID, 12) + ": setup failed " + describe(error) + "\n";
            continue;
        }
        // This reference stays valid because copies gets no further element after this point.
        const std::string& copy = copies.front();
        bool image = false;
        try {
            // Tells whether the survivor's card has a PHOTO property, as context for the results
            // below it. If the copy cannot be read, the report says false.
            image = readCard(copy).first("PHOTO") != nullptr;
        } catch (const std::exception&) {}
        report += "plan " + prefix(suggestion.groupID, 12) + " '" + suggestion.merged.displayName() + "': image " +
                  (image ? "true" : "false") + "\n";
        ContactSnapshot target = suggestion.merged;
        // The first group assigns the whole target to the snapshot; without this line the snapshot
        // would then carry the identifier from the plan instead of the copy's.
        target.identifier = copy;
        for (const auto& [label, group] : groups) {
            try {
                // Reading the file again for each group keeps the unsaved edits of a failed group
                // out of the next one.
                VCard card = readCard(copy);
                ContactSnapshot now = ContactsFrameworkAdapter::snapshot(card, copy);
                group(now, target, card);
                ContactsFrameworkAdapter::apply(now, card);
                // Marks the card as changed even where the group's values equal the stored ones.
                // The update below runs for each group either way.
                card.changed = true;
                execute({Operation{Operation::Kind::update, copy, card.serialized()}}, "updates");
                report += "  OK    " + label + "\n";
            } catch (const std::exception& error) {
                report += "  FAIL  " + label + ": " + std::to_string(errorCode(error)) + "\n";
            }
        }
        for (const auto& identifier : copies) removeQuietly(identifier);
    }
    return report;
}

// Lists the accounts in use, then for each plan member the stored cards that share its first phone
// number, which shows copies of one person across folders. Nothing is written. If fetching fails,
// the counts are zero and no matching cards appear.
std::string SystemContactStore::diagnoseLinks(const std::vector<MergeSuggestion>& suggestions) {
    std::string report = "contacts links\n";
    std::vector<ContactSnapshot> cards;
    try {
        cards = fetchAllContacts();
    } catch (const std::exception&) {}
    // Every card file is its own card here: unified and raw counts agree.
    report += "unified " + std::to_string(cards.size()) + ", raw cards " + std::to_string(cards.size()) + "\n";
    // The empty string stands for the root folder, so that is listed first even when it holds no
    // card. Other accounts follow once each, in the order in which their cards appear.
    std::vector<std::string> accounts = {""};
    for (const auto& card : cards)
        if (std::string account = accountOf(card.identifier);
            !account.empty() && std::find(accounts.begin(), accounts.end(), account) == accounts.end())
            accounts.push_back(account);
    for (const auto& account : accounts)
        report += "account " + std::string(account.empty() ? "1" : "3") + " '" + (account.empty() ? root_ : account) +
                  "' " + prefix(account.empty() ? "default" : account, 8) + "\n";
    PhoneNumberNormalizer normalizer(PhoneRegion::current());
    for (const auto& suggestion : suggestions)
        for (const auto& source : suggestion.sourceContacts) {
            report += "member " + source.identifier + " '" + source.displayName() + "'\n";
            if (source.phoneNumbers.empty()) continue;
            // Only the first number is looked up. The member's own card appears among the matches
            // too, as long as it still holds that number.
            const std::string& phone = source.phoneNumbers.front().value;
            for (const auto& card : cards) {
                // Equal text counts at once; otherwise the normalizer decides, so that different
                // spellings of one number can match.
                bool holds = std::any_of(card.phoneNumbers.begin(), card.phoneNumbers.end(), [&](const auto& entry) {
                    return entry.value == phone || normalizer.isSameNumber(entry.value, phone);
                });
                if (!holds) continue;
                std::string account = accountOf(card.identifier);
                report += "   card " + card.identifier + " '" + card.givenName + " " + card.familyName + "' in " +
                          (account.empty() ? root_ : account) + "\n";
            }
        }
    return report;
}

// Sends each source card through reading, snapshot and adapter without changing a value, to show
// whether the round trip alone causes errors. It works on the cards themselves, not on copies. A
// card that can no longer be read gives a FAIL line with its error code.
std::string SystemContactStore::noOpSaves(const std::vector<MergeSuggestion>& suggestions) {
    std::string report = "contacts noop saves\n";
    for (const auto& suggestion : suggestions)
        for (const auto& source : suggestion.sourceContacts)
            for (const char* keySet : {"name key", "all keys"}) {
                try {
                    VCard card = readCard(source.identifier);
                    ContactSnapshot now = ContactsFrameworkAdapter::snapshot(card, source.identifier);
                    ContactsFrameworkAdapter::apply(now, card); // the given name as it is: nothing to write
                    // A file is written only if the adapter changed something, so an OK line also
                    // covers cards for which no save was needed.
                    if (card.changed)
                        execute({Operation{Operation::Kind::update, source.identifier, card.serialized()}}, "updates");
                    report +=
                        "  OK    " + prefix(source.identifier, 8) + " '" + source.displayName() + "' " + keySet + "\n";
                } catch (const std::exception& error) {
                    report += "  FAIL  " + prefix(source.identifier, 8) + " '" + source.displayName() + "' " + keySet +
                              ": " + std::to_string(errorCode(error)) + "\n";
                }
            }
    return report;
}

// Rehearses the whole merge on copies: copy the sources, plan again, back up, execute, then clean
// up. The copies are declared outside the try block, so those made before a failure are still
// removed.
std::string SystemContactStore::selfTestFullFlow(const std::vector<MergeSuggestion>& suggestions,
                                                 const std::string& backupFolder) {
    std::string report = "contacts full flow on copies\n";
    for (const auto& suggestion : suggestions) {
        std::vector<std::string> copies;
        std::string name = suggestion.merged.displayName();
        try {
            for (const auto& source : suggestion.sourceContacts) {
                // A source deleted since the plan was made is skipped and the rest go on. Other
                // errors end this plan through the outer handler.
                try {
                    copies.push_back(addCopy(source.identifier));
                } catch (const ContactNotFoundError&) {}
            }
            std::vector<ContactSnapshot> members;
            for (const auto& copy : copies) members.push_back(ContactsFrameworkAdapter::snapshot(readCard(copy), copy));
            // A merge needs two cards, and skipped sources can leave fewer.
            if (members.size() < 2) throw ContactStoreError(0, "fewer than two cards could be copied");
            // Plans from the copies' snapshots, because the given suggestion names the original
            // cards and executing it would merge those.
            auto plan = MergePlanner(PhoneNumberNormalizer(PhoneRegion::current())).suggestion("copy", members);
            auto backup = ContactBackupWriter().writeBackup(*this, backupFolder, std::chrono::system_clock::now());
            // The executor takes the backup as an argument, so the backup has to be written first.
            // Its file is deleted once the run returns, as it served only this rehearsal.
            auto run = MergeExecutor(*this).execute({plan}, backup);
            ::unlink(backup.url.c_str());
            std::vector<std::string> outcomes;
            for (const auto& entry : run.entries) outcomes.push_back(entry.outcome.description());
            report += "plan '" + name + "': " + report::quotedList(outcomes) + "\n";
        } catch (const std::exception& error) {
            report += "plan '" + name + "': error " + describe(error) + "\n";
        }
        // A successful merge has already deleted some of the copies, so only those still readable
        // are removed.
        for (const auto& copy : copies)
            if (readFile(copy, nullptr)) removeQuietly(copy);
    }
    return report;
}

} // namespace daziru::contacts
