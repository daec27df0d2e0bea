/*
 * Exercises the vCard reader and the adapter between parsed cards and contact snapshots. The
 * adapter tests run in a circle: text is parsed into a card, snapshot() picks out the contact
 * fields, apply() merges an edited snapshot into the same card, and serialized() gives text that
 * is read again. A card also holds lines that no snapshot field covers, and these have to survive
 * an edit. The reader tests add older dialects, hand-made broken cards and random damage, where
 * the main demand is an orderly result or an error text.
 */
#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/VCard.h"

#include <gtest/gtest.h>
#include <random>

using namespace daziru::contacts;

namespace {

// Several tests depend on details here: the CRLF line ends, the folded NOTE and PHOTO, and the
// groups item1 to item3, which make item4 the next free one. The literals are split after \xBC
// because the c of "ckl" is a hex digit and would be read as part of the escape.
const std::string kAppleCard = "BEGIN:VCARD\r\n"
                               "VERSION:3.0\r\n"
                               "PRODID:-//Apple Inc.//macOS 14.0//EN\r\n"
                               "N:Br\xC3\xBC"
                               "ckl;Oswin;Karl;Dr.;\r\n"
                               "FN:Dr. Oswin Karl Br\xC3\xBC"
                               "ckl\r\n"
                               "NICKNAME:Ozzy\r\n"
                               "ORG:Zell GmbH;Einkauf\r\n"
                               "TITLE:Koch\r\n"
                               "EMAIL;type=INTERNET;type=HOME;type=pref:oswin@example.org\r\n"
                               "TEL;type=CELL;type=VOICE;type=pref:0664 1234567\r\n"
                               "item1.TEL:+43 1 5041234\r\n"
                               "item1.X-ABLabel:Zentrale\\, Wien\r\n"
                               "item2.ADR;type=HOME:;;Lindstr. 5;Wien;;1010;\xC3\x96sterreich\r\n"
                               "item2.X-ABADR:at\r\n"
                               "URL;type=WORK:https://example.org\r\n"
                               "BDAY;X-APPLE-OMIT-YEAR=1604:1604-05-03\r\n"
                               "item3.X-ABDATE:2001-06-01\r\n"
                               "item3.X-ABLabel:_$!<Anniversary>!$_\r\n"
                               "X-SOCIALPROFILE;type=twitter;x-user=oswin:http://twitter.com/oswin\r\n"
                               "IMPP;X-SERVICE-TYPE=Skype;type=HOME;type=pref:skype:oswin.b\r\n"
                               "NOTE:Sehr lange Notiz\\, die gefaltet wird und weiter geht und weiter geht un\r\n"
                               " d hier endet.\r\n"
                               "X-CUSTOM;X-UNKNOWN=\"a:b\":own value\r\n"
                               "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n"
                               " EASABIAA==\r\n"
                               "END:VCARD\r\n";

// The expectations do not stop the test, so a failed read returns an empty card instead of calling
// front() on an empty vector.
VCard readOne(const std::string& text) {
    auto result = readVCards(text);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.cards.size(), 1u);
    return result.cards.empty() ? VCard{} : result.cards.front();
}

} // namespace

TEST(VCardAdapter, ReadsACardIntoASnapshot) {
    ContactSnapshot s = ContactsFrameworkAdapter::snapshot(readOne(kAppleCard), "x.vcf");
    EXPECT_EQ(s.identifier, "x.vcf");
    EXPECT_EQ(s.familyName, "Brückl");
    EXPECT_EQ(s.middleName, "Karl");
    EXPECT_EQ(s.namePrefix, "Dr.");
    EXPECT_EQ(s.organizationName, "Zell GmbH");
    EXPECT_EQ(s.departmentName, "Einkauf");
    ASSERT_EQ(s.phoneNumbers.size(), 2u);
    // The types are joined with commas in their order on the line, and pref is left out because it
    // marks a preference, not a kind.
    EXPECT_EQ(s.phoneNumbers[0].label, "CELL,VOICE");
    // The label comes from the X-ABLabel line that shares the item1 group, with its escaped comma
    // decoded.
    EXPECT_EQ(s.phoneNumbers[1].label, "Zentrale, Wien");
    EXPECT_EQ(s.emailAddresses[0].label, "HOME");
    ASSERT_EQ(s.postalAddresses.size(), 1u);
    // The last field, the country code, is not in the ADR line itself but in the X-ABADR line of
    // the same item2 group.
    EXPECT_EQ(s.postalAddresses[0].value,
              (PostalAddressValue{"Lindstr. 5", "", "Wien", "", "", "1010", "Österreich", "at"}));
    // The year 1604 is a placeholder named by X-APPLE-OMIT-YEAR, so the date reads as month 5, day
    // 3 without a year.
    EXPECT_EQ(s.birthday, (ContactDate{std::nullopt, 5, 3}));
    ASSERT_EQ(s.dates.size(), 1u);
    EXPECT_EQ(s.dates[0].label, "_$!<Anniversary>!$_");
    EXPECT_EQ(s.socialProfiles[0].value, (SocialProfileValue{"twitter", "oswin", "", "http://twitter.com/oswin"}));
    // The service comes from X-SERVICE-TYPE, and the skype: scheme is cut from the user name.
    EXPECT_EQ(s.instantMessages[0].value, (InstantMessageValue{"Skype", "oswin.b"}));
    ASSERT_TRUE(s.image);
    // Unfolded, the photo has 18 + 10 = 28 base64 characters; 28 / 4 * 3 = 21, less 2 for the
    // padding signs, gives 19.
    EXPECT_EQ(s.image->byteCount, 19) << "from the base64 length";
}

TEST(VCardAdapter, WritesOnlyWhatChangedAndKeepsEverythingElse) {
    VCard card = readOne(kAppleCard);
    ContactSnapshot same = ContactsFrameworkAdapter::snapshot(card, "x.vcf");
    ContactsFrameworkAdapter::apply(same, card);
    EXPECT_FALSE(card.changed);
    EXPECT_EQ(card.serialized(), kAppleCard) << "an unchanged card is written back byte for byte";

    ContactSnapshot changed = same;
    // Reordering alone has to move the existing lines. The number in item1 takes its label line
    // along, since the two belong together only through their group.
    std::swap(changed.phoneNumbers[0], changed.phoneNumbers[1]);
    changed.emailAddresses.push_back({"work", "o.b@example.org"});
    // A cleared field has to remove its line, not leave an empty BDAY behind.
    changed.birthday.reset();
    changed.jobTitle = "Chefkoch";
    ContactsFrameworkAdapter::apply(changed, card);
    EXPECT_TRUE(card.changed);
    std::string text = card.serialized();
    EXPECT_NE(text.find("item1.TEL:+43 1 5041234\r\n"), std::string::npos);
    EXPECT_NE(text.find("item1.X-ABLabel:Zentrale\\, Wien\r\n"), std::string::npos);
    EXPECT_NE(text.find("TEL;type=CELL;type=VOICE;type=pref:0664 1234567\r\n"), std::string::npos)
        << "reused lines keep their bytes";
    EXPECT_LT(text.find("item1.TEL"), text.find("TEL;type=CELL"));
    EXPECT_NE(text.find("EMAIL;TYPE=work:o.b@example.org\r\n"), std::string::npos);
    EXPECT_EQ(text.find("BDAY"), std::string::npos);
    EXPECT_NE(text.find("TITLE:Chefkoch\r\n"), std::string::npos);
    EXPECT_NE(text.find("X-CUSTOM;X-UNKNOWN=\"a:b\":own value\r\n"), std::string::npos);
    EXPECT_NE(text.find(" d hier endet.\r\n"), std::string::npos) << "a folded unknown line keeps its folding";
    EXPECT_NE(text.find("PHOTO;ENCODING=b"), std::string::npos);
    EXPECT_EQ(ContactsFrameworkAdapter::snapshot(readOne(text), "x.vcf"), changed) << "what was written reads back";

    // A changed label gives a new line; a label that is no plain type goes to an item group.
    ContactSnapshot relabelled = changed;
    // After the swap, entry 0 is the number that was labelled through item1. The new label has a
    // space and a non-ASCII letter, so it needs an X-ABLabel line, and the group is numbered past
    // item3.
    relabelled.phoneNumbers[0].label = "Büro Wien";
    ContactsFrameworkAdapter::apply(relabelled, card);
    text = card.serialized();
    EXPECT_NE(text.find("item4.TEL:+43 1 5041234\r\nitem4.X-ABLabel:Büro Wien\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zentrale"), std::string::npos) << "the old label line goes with its entry";
    EXPECT_EQ(ContactsFrameworkAdapter::snapshot(readOne(text), "x.vcf"), relabelled);
}

TEST(VCardAdapter, NewCardsFromSnapshotsReadBack) {
    // Each value here is awkward to write: separators inside the organization name, missing
    // labels, a date without a day and one without a year, and a URL of over 200 octets that needs
    // at least three folded lines.
    ContactSnapshot s;
    s.identifier = "n.vcf";
    s.kind = ContactKind::organization;
    s.organizationName = "Zell; GmbH, Wien";
    s.phoneNumbers = {{std::nullopt, "+43 1 504"}};
    s.birthday = ContactDate{1980, 12, std::nullopt};
    s.dates = {{"Jahrestag", ContactDate{std::nullopt, 6, 1}}};
    s.instantMessages = {{std::nullopt, InstantMessageValue{"Matrix", "@o:example.org"}}};
    s.urlAddresses = {{std::nullopt, std::string(200, 'u') + "ü"}};
    std::string text = ContactsFrameworkAdapter::vCardText(s);
    // There is no personal name, so FN is filled from the organization, with its semicolon and
    // comma escaped.
    EXPECT_NE(text.find("FN:Zell\\; GmbH\\, Wien\r\n"), std::string::npos);
    // Walks the physical lines: end - at leaves out the CRLF but counts the leading space of a
    // continuation, and end + 2 steps over the break.
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        EXPECT_LE(end - at, 75u) << "folded at 75 octets";
    EXPECT_EQ(ContactsFrameworkAdapter::snapshot(readOne(text), "n.vcf"), s);
}

TEST(VCardReader, ReadsOlderAndLooserForms) {
    // Two cards in one input, the first with bare LF line ends, the second with bare CR. The byte
    // \xFC is ü in ISO-8859-1 and has to arrive as UTF-8.
    const std::string older =
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:Br\xFC"
        "ckl;Oswin\n"
        "TEL;HOME;VOICE:01 234\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zeile=0D=0Azwei=\nund drei\n"
        "END:VCARD\n"
        "BEGIN:VCARD\rVERSION:4.0\rFN:Bare\rKIND:org\rORG:Bare\rPHOTO:data:image/png;base64,AAAA\rEND:VCARD\r";
    auto read = readVCards(older);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.cards.size(), 2u);
    auto first = ContactsFrameworkAdapter::snapshot(read.cards[0], "a");
    EXPECT_EQ(first.familyName, "Brückl");
    // Version 2.1 allows bare types without TYPE=, and they have to give the same kind of label.
    EXPECT_EQ(first.phoneNumbers[0].label, "HOME,VOICE");
    // =0D=0A decodes to a line break inside the value, while the = at the line end is a soft break
    // that joins "zwei" and "und" with nothing between them.
    EXPECT_EQ(read.cards[0].first("NOTE")->text(), "Zeile\r\nzweiund drei");
    auto second = ContactsFrameworkAdapter::snapshot(read.cards[1], "b");
    EXPECT_EQ(second.kind, ContactKind::organization);
    // Only the data after "base64," counts: four characters make three bytes.
    EXPECT_EQ(second.image->byteCount, 3);
}

// Outside data: every input is read or refused with a clear error, in bounded time.
TEST(VCardReader, NeverCrashesOnBrokenInput) {
    // Among these are cards without an end, nested and unclosed ones, an open quote, cut-off
    // quoted-printable escapes, and a fold that falls between the two bytes of ü.
    std::vector<std::string> hostile = {
        "",
        "BEGIN:VCARD",
        "BEGIN:VCARD\r\nN:a\r\n",
        "END:VCARD\r\n",
        "garbage\r\n",
        "BEGIN:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nno colon\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nTEL;TYPE=\"open:1\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nN:\xC3\r\n \xBC\r\nEND:VCARD\r\n",
        std::string("BEGIN:VCARD\r\nN:a\0b\r\nEND:VCARD\r\n", 27),
        "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=\r\n",
        "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=G=0\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\n;=:\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nN;CHARSET=nonsense:\xFF\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\n.:x\r\nEND:VCARD\r\n",
    };
    std::string continuation = "BEGIN:VCARD\r\nNOTE:x";
    // With this many folds in one property, unfolding that copied the whole value again for each
    // fold would take quadratic time.
    for (int i = 0; i < 100000; ++i) continuation += "\r\n y";
    hostile.push_back(continuation + "\r\nEND:VCARD\r\n");
    // A photo far larger than any line buffer, well inside the size the reader takes.
    const std::size_t photoBytes = std::size_t(16) << 20;
    std::string photo = "BEGIN:VCARD\r\nPHOTO;ENCODING=b:";
    photo.append(photoBytes, 'A');
    // Has to be taken before the push, when the size is still the index the photo is about to get.
    const std::size_t photoInput = hostile.size();
    hostile.push_back(photo + "\r\nEND:VCARD\r\n");
    photo.clear();
    hostile.push_back("BEGIN:VCARD\r\nTEL:" + std::string(1 << 20, '1') + "\r\nEND:VCARD\r\n");
    std::string many = "BEGIN:VCARD\r\n";
    for (int i = 0; i < 30000; ++i) many += "X-A:1\r\n";
    hostile.push_back(many + "END:VCARD\r\n");
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string& input = hostile[i];
        auto result = readVCards(input);
        if (i == photoInput) {
            ASSERT_EQ(result.cards.size(), 1u);
            // BEGIN is not stored as a property, so PHOTO is the first one. The value is still the
            // undecoded base64 text, one octet for each A.
            EXPECT_EQ(result.cards[0].properties.at(0).value.size(), photoBytes);
        }
        // Empty input may give neither cards nor an error; other input that yields no card has to
        // say why.
        if (result.cards.empty() && !input.empty()) {
            EXPECT_FALSE(result.error.empty()) << input.substr(0, 60);
        }
        for (const VCard& card : result.cards) {
            auto snapshot = ContactsFrameworkAdapter::snapshot(card, "f.vcf");
            // The cast is well defined because result itself is not const; only the loop variable
            // is.
            ContactsFrameworkAdapter::apply(snapshot, const_cast<VCard&>(card));
        }
    }
}

TEST(VCardReader, NeverCrashesOnMutatedCards) {
    // Truncations and random mutations of a real card.
    std::mt19937 random(5);
    const char* inserts[] = {"\r", "\n", "\r\n ", ";", ":", "=", "\"", "\\", "\xC3", "\xFF", "\0", ",", "item1."};
    for (int round = 0; round < 2000; ++round) {
        std::string text = kAppleCard;
        if (round % 3 == 0) text.resize(random() % text.size());
        // The bound is drawn anew before each pass. The first pass always runs and a sixth needs a
        // draw of 5, so a card gets one to six edits, six being rare.
        for (int k = 0; k < 1 + int(random() % 6); ++k) {
            // The + 1 allows inserting at the very end and avoids a remainder by zero when the
            // truncation left no text.
            std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                // 13 is the number of entries in inserts, so the two have to change together.
                text.insert(at, inserts[random() % 13]);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1 + random() % 8);
                break;
            default:
                // at may equal the size, where an insert is fine but there is no character to
                // overwrite.
                if (at < text.size()) text[at] = char(random() % 256);
                break;
            }
        }
        auto result = readVCards(text);
        for (VCard& card : result.cards) {
            auto snapshot = ContactsFrameworkAdapter::snapshot(card, "f.vcf");
            ContactsFrameworkAdapter::apply(snapshot, card);
            // The first apply had nothing new to write. The added number forces a new line into
            // the damaged card, and the output of that has to be readable without a crash as well.
            snapshot.phoneNumbers.push_back({"x", "1"});
            ContactsFrameworkAdapter::apply(snapshot, card);
            readVCards(card.serialized());
        }
        if (result.cards.empty() && !text.empty()) {
            EXPECT_FALSE(result.error.empty());
        }
    }
}
