/*
 * Builds a fixed set of invented contacts in code and hands out the same list on each call.
 * build() first creates the numbered cards, then fills them through chained setters, group by
 * group, so that cards meet by phone number, mailbox or name while their notation differs. At the
 * end it drops the builders and keeps the snapshots in number order.
 */
#include "VuzavoVuzeraz/Contacts/FixtureContacts.h"

#include <string>

namespace vuzavo {

using daziru::contacts::ContactDate;
using daziru::contacts::ContactImageInfo;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::PostalAddressValue;

namespace {

// phone() uses the first label, email() and address() the second, so labels do not tell the cards
// of this set apart.
constexpr const char* kMobile = "_$!<Mobile>!$_";
constexpr const char* kHome = "_$!<Home>!$_";

// Wraps one snapshot so that a card can be written as a chain of calls, each returning the card
// itself. The phone, email and address setters append, so repeated calls add up in order; the
// others overwrite.
struct Card {
    ContactSnapshot snapshot;

    explicit Card(int number) {
        std::string id = std::to_string(number);
        // Pads to two digits: 7 becomes "c07", 48 becomes "c48".
        snapshot.identifier = "c" + std::string(id.size() < 2 ? "0" : "") + id;
    }
    Card& name(std::string given, std::string family = {}) {
        snapshot.givenName = std::move(given);
        snapshot.familyName = std::move(family);
        return *this;
    }
    Card& organization(std::string text) {
        snapshot.organizationName = std::move(text);
        return *this;
    }
    Card& title(std::string text) {
        snapshot.jobTitle = std::move(text);
        return *this;
    }
    Card& phone(std::string number) {
        snapshot.phoneNumbers.push_back({kMobile, std::move(number)});
        return *this;
    }
    Card& email(std::string address) {
        snapshot.emailAddresses.push_back({kHome, std::move(address)});
        return *this;
    }
    Card& address(std::string street, std::string postalCode, std::string city) {
        PostalAddressValue value;
        value.street = std::move(street);
        value.postalCode = std::move(postalCode);
        value.city = std::move(city);
        snapshot.postalAddresses.push_back({kHome, std::move(value)});
        return *this;
    }
    Card& birthday(std::optional<int> year, int month, int day) {
        snapshot.birthday = ContactDate{year ? std::optional<std::int64_t>(*year) : std::nullopt, month, day};
        return *this;
    }
    Card& image(std::int64_t bytes) {
        snapshot.image = ContactImageInfo{bytes};
        return *this;
    }
};

std::vector<ContactSnapshot> build() {
    std::vector<Card> cards;
    for (int i = 1; i <= 48; ++i) cards.emplace_back(i);
    // Numbers count from 1, so card(1) is cards[0], and a number above 48 would lie outside the
    // vector. All cards exist before the first call, so no growth can move one while a chain
    // refers to it.
    auto card = [&](int number) -> Card& { return cards[std::size_t(number - 1)]; };

    // One person over four cards: one mobile in three notations, one mailbox written two ways.
    card(1).name("Leopold").phone("0664 123 45 67");
    card(2).name("Leopold", "Hartl").phone("+43 664 1234567").email("leopold.hartl@gmail.com").birthday(1978, 3, 14)
        .image(2000);
    card(3).name("Hartl", "B\u00fcro").phone("00436641234567").phone("+43 1 5123456").image(50000);
    // Replaces the first of the two numbers just added, so c03 ends with the slashed notation and
    // +43 1 5123456. It must follow the phone calls, as entry 0 does not exist before them.
    card(3).snapshot.phoneNumbers[0].value = "0043664/1234567";
    // c04 has no phone. Its mailbox matches c02's once dots, case, the +news tag and the second
    // domain name are set aside, so c02 is its only link by number or mailbox to c01 and c03.
    card(4).name("Hartl", "Leopold").email("LeopoldHartl+news@GoogleMail.com");
    // One mobile in three notations, one name written three ways; a birthday without year.
    card(5).name("J\u00fcrgen", "M\u00fcller").phone("0676 2345678");
    // Without the bracketed trunk zero this is +43 676 2345678, which c05 writes as 0676 2345678.
    card(6).name("J\u00fcrgen", "Mueller").phone("+43 (0) 676 23 45 678").birthday(1985, 7, 1);
    card(7).name("J.", "Muller").phone("06762345678").birthday(std::nullopt, 7, 1);
    // One German mobile; organisation and birthday conflicts.
    card(8).name("Clara", "Brandt").organization("Brandt GmbH").phone("+49 151 2345678").birthday(1990, 5, 20);
    card(9).name("Clara", "Brandt").organization("Brandt GmbH & Co. KG").phone("0049 (0)151-2345678")
        .birthday(1991, 5, 20);
    // A law office's switchboard on five cards with five family names.
    const char* office = "Kanzlei Wimmer";
    const char* switchboard[] = {"0316 81234", "0316/8123-4", "+43 316 81234", "+43 (316) 8123 4", "0043 316 81234"};
    const char* given[] = {"Anna", "Bernhard", "Christine", "Dominik", "Eva"};
    const char* family[] = {"Auer", "Berger", "Cerny", "Dorn", "Egger"};
    const char* own[] = {"0650 1111111", "+43 660 22222222", "0650 3333333", "0650 4444444", "0650 5555555"};
    // c10 to c14 take entry i of each list, so the lists must stay equally long. The shared number
    // comes first, the card's own second.
    for (int i = 0; i < 5; ++i) card(10 + i).name(given[i], family[i]).organization(office).phone(switchboard[i])
        .phone(own[i]);
    // c11's own mobile under the short form of the given name.
    card(15).name("Bernd", "Berger").phone("0660 22222222");
    // One mailbox in two ways; a third card shares only the name.
    card(16).name("Sophie", "Lang").email("sophie.lang+work@gmail.com");
    card(17).name("Sophie", "L.").email("S.O.P.H.I.E.Lang@GMAIL.com");
    card(18).name("Sophie", "Lang").email("sophie.lang@gmx.at");
    // Tags count at this provider; one address written two ways.
    card(19).name("Tobias", "Reiter").email("tobias+shop@outlook.com").address("Lindenstra\u00dfe 12", "8010", "Graz");
    card(20).name("Tobias", "Reiter").email("tobias@outlook.com").address("Lindenstr. 12", "8010", "Graz");
    // A family number.
    card(21).name("Jan", "Nov\u00e1k").phone("+420 602 123 456");
    card(22).name("Jana", "Nov\u00e1k").phone("00420602123456");
    card(23).name("Piotr", "Kowalski").phone("+48 601 234 567");
    card(24).name("Piotr", "Kowalski").phone("0048 601-234-567");
    card(25).name("Zoltan", "Nagy").phone("0036 20 123 4567");
    card(26).name("Zolt\u00e1n", "Nagy").phone("+36 20 123 4567");
    card(27).name("Ivan", "Petrov").phone("+7 (912) 345-67-89");
    card(28).name("\u0418\u0432\u0430\u043d", "\u041f\u0435\u0442\u0440\u043e\u0432").phone("+7 912 345 67 89");
    card(29).name("Giulia", "Rossi").phone("+39 06 1234 5678");
    // The 0 after 0039 belongs to the Italian number, unlike an Austrian trunk zero: both cards
    // hold +39 06 12345678.
    card(30).name("Giulia", "Rossi").phone("0039 06 12345678");
    card(31).name("Mike", "Johnson").phone("+1 (212) 736-4821");
    card(32).name("Mike", "Johnson").phone("001-212-736-4821");
    // Faulty cards.
    card(34).title("Installateur");
    card(35).name("0664 9876543").phone("0664 9876543");
    card(36).name("info@example.org").email("info@example.org");
    card(37).name("Martha", "Koller").address("Hauptstra\u00dfe 5", "4020", "Linz");
    // Short service numbers never match.
    card(38).name("Notruf").phone("112");
    card(39).name("Polizei").phone("133");
    card(40).name("Rettung", "Notruf").phone("112");
    // No counterpart.
    card(41).name("Franz", "Haider").phone("+43 699 8765432");
    card(42).name("Gerda", "Pichler").phone("0732 654321");
    card(43).name("Heinz", "Schulz").phone("+49 30 12345678");
    card(44).name("Ola", "Wi\u015bniewska").phone("+48 22 123 45 67");
    // One number in Arabic-Indic and in ASCII digits.
    card(45).name("Karim").phone("+\u0664\u0663 \u0666\u0666\u0664 \u0667\u0667\u0667\u0668\u0668\u0668\u0669");
    // Read digit by digit, c45 holds +43 664 7778889, which is this number with its country code.
    card(46).name("Karim", "Haddad").phone("0664 7778889");
    // One main number with two extensions.
    card(47).name("Hotel", "Rezeption").phone("+43 512 123456 x 10");
    card(48).name("Hotel", "Bar").phone("+43 512 123456 x 20");

    std::vector<ContactSnapshot> result;
    for (Card& c : cards) result.push_back(std::move(c.snapshot));
    return result;
}

} // namespace

const std::vector<ContactSnapshot>& FixtureContacts::all() {
    // The list lives until the program ends, so the reference stays valid; whoever wants to change
    // cards needs a copy.
    static const std::vector<ContactSnapshot> cards = build();
    return cards;
}

} // namespace vuzavo
