// Writes a generated address book as a folder of vCard files (one card a file) when the folder
// is empty, then reads it with the folder store and prints cards and wall seconds; compare with
// `khard list` over the same folder (bench/contacts_read_compare.sh).
//
//   contacts_read FOLDER [--cards N]

#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/SystemContactStore.h"
#include "tests/DaziruContacts/AddressBookGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace daziru::contacts;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: contacts_read FOLDER [--cards N]\n");
        return 2;
    }
    std::string folder = argv[1];
    std::size_t count = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 10'000;
    std::filesystem::create_directories(folder);
    if (std::filesystem::is_empty(folder)) {
        generated::AddressBookShape shape;
        shape.cards = count;
        shape.households = count / 50;
        for (const ContactSnapshot& card : generated::generate(shape, 1).cards) {
            std::ofstream out(folder + "/" + card.identifier + ".vcf", std::ios::binary);
            std::string text = ContactsFrameworkAdapter::vCardText(card);
            // khard wants a UID and an FN; the generator's identifier serves as the UID.
            text.insert(text.find("\r\n") + 2, "UID:" + card.identifier + "\r\n");
            out << text;
        }
    }
    auto start = std::chrono::steady_clock::now();
    SystemContactStore store(folder);
    auto cards = store.fetchAllContacts();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("cards=%zu read_s=%.3f\n", cards.size(), seconds);
    return 0;
}
