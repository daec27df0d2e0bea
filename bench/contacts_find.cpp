// Finds and plans every duplicate group of a generated address book and prints one line of
// key=value pairs: cards, groups, suggestions, wall seconds (generation apart) and the peak
// resident memory of the process.
//
//   contacts_find [--cards N] [--seed N]

#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/MergePlanner.h"
#include "tests/DaziruContacts/AddressBookGenerator.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace daziru::contacts;

int main(int argc, char** argv) {
    std::size_t cards = 10'000;
    std::uint64_t seed = 1;
    // Arguments are taken as option and value pairs, so an unknown option followed by a value ends
    // the run with status 2 before anything is generated.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--cards")
            cards = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: contacts_find [--cards N] [--seed N]\n");
            return 2;
        }
    }
    generated::AddressBookShape shape;
    shape.cards = cards;
    shape.duplicateShare = 0.05;
    // Households and never-merge pairs grow with the book by whole-number division: 10,000 cards
    // give 200 and 100, while 40 cards give none of either. The switchboard and one-name counts
    // stay fixed at any size.
    shape.households = cards / 50;
    shape.switchboardCards = 2'000;
    shape.oneNameCards = 300;
    shape.neverMergePairs = cards / 100;
    auto book = generated::generate(shape, seed);

    // The clock starts once the book exists, so generation is left out, but building the finder
    // counts towards find_s.
    auto start = std::chrono::steady_clock::now();
    DuplicateFinder finder(PhoneNumberNormalizer::forRegionCode("AT"), DuplicateFinderOptions{4, 3});
    auto groups = finder.findGroups(book.cards, book.ignoring);
    auto found = std::chrono::steady_clock::now();
    // Planning reuses the finder's normalizer, so both stages work under the same phone number
    // rules. Building the index counts towards plan_s.
    MergePlanner planner(finder.normalizer());
    MergePlanner::CardIndex index(book.cards);
    std::size_t suggestions = 0;
    for (const DuplicateGroup& group : groups)
        if (planner.suggestion(group, index)) ++suggestions;
    auto planned = std::chrono::steady_clock::now();

    // Linux gives ru_maxrss in kilobytes, so 262144 prints as 256.0. The peak spans the whole
    // process, generation included.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("cards=%zu groups=%zu suggestions=%zu find_s=%.3f plan_s=%.3f wall_s=%.3f peak_rss_mb=%.1f\n",
                book.cards.size(), groups.size(), suggestions, std::chrono::duration<double>(found - start).count(),
                std::chrono::duration<double>(planned - found).count(),
                std::chrono::duration<double>(planned - start).count(), double(usage.ru_maxrss) / 1024.0);
    return 0;
}
