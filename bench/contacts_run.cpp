// A cleanup run over a vCard folder as the Contacts module does it: generates a folder of N card
// files (one card a file) holding 100 pairs of duplicates and 50 faulty cards, analyses it, then
// times the backup of every card into one file, the merges of the 100 pairs, the deletion of the
// 50 faulty cards and the re-read. The folder is made afresh on each run. Compare the backup with
// `cat` of all card files into one file (bench/contacts_run_compare.sh). With --one-file every card
// goes into one export file (as a phone's export dropped into the folder), and --pairs sets the
// number of duplicate pairs.
//
//   contacts_run FOLDER [--cards N] [--pairs P] [--one-file] [--generate-only]

#include "DaziruContacts/ContactCleanupAnalyzer.h"
#include "DaziruContacts/ContactsFrameworkAdapter.h"
#include "DaziruContacts/MergeExecutor.h"
#include "DaziruContacts/SystemContactStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace daziru::contacts;
namespace fs = std::filesystem;

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::ofstream exportFile;

void write(const std::string& folder, const ContactSnapshot& card) {
    std::string text = ContactsFrameworkAdapter::vCardText(card);
    text.insert(text.find("\r\n") + 2, "UID:" + card.identifier + "\r\n");
    if (exportFile.is_open())
        exportFile << text;
    else
        std::ofstream(folder + "/" + card.identifier + ".vcf", std::ios::binary) << text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: contacts_run FOLDER [--cards N]\n");
        return 2;
    }
    std::string folder = argv[1];
    std::size_t count = 10'000;
    bool generateOnly = false, oneFile = false;
    std::size_t pairs = 100;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--cards" && i + 1 < argc) count = std::strtoull(argv[++i], nullptr, 10);
        if (argument == "--pairs" && i + 1 < argc) pairs = std::strtoull(argv[++i], nullptr, 10);
        if (argument == "--generate-only") generateOnly = true;
        if (argument == "--one-file") oneFile = true;
    }
    fs::remove_all(folder);
    fs::create_directories(folder + "/book");
    std::string book = folder + "/book";
    if (oneFile) exportFile.open(book + "/export.vcf", std::ios::binary);
    const std::size_t faulty = 50;
    for (std::size_t i = 0; i + pairs + faulty < count; ++i) {
        ContactSnapshot card;
        card.identifier = "p" + std::to_string(i);
        card.givenName = "Given" + std::to_string(i);
        card.familyName = "Family" + std::to_string(i);
        char phone[32];
        std::snprintf(phone, sizeof phone, "+43 664 %07zu", 1000000 + i);
        card.phoneNumbers.push_back({"cell", phone});
        card.emailAddresses.push_back({"home", "given" + std::to_string(i) + "@example.org"});
        write(book, card);
        if (i < pairs) { // the same person again, the number in national notation
            card.identifier = "d" + std::to_string(i);
            card.emailAddresses.clear();
            std::snprintf(phone, sizeof phone, "0664 %07zu", 1000000 + i);
            card.phoneNumbers = {{"work", phone}};
            write(book, card);
        }
    }
    for (std::size_t i = 0; i < faulty; ++i) {
        ContactSnapshot card;
        card.identifier = "f" + std::to_string(i);
        card.jobTitle = "Title" + std::to_string(i); // no name: an empty card
        write(book, card);
    }
    if (exportFile.is_open()) exportFile.close();
    if (generateOnly) return 0;

    SystemContactStore store(book);
    auto start = std::chrono::steady_clock::now();
    auto cards = store.fetchAllContacts();
    double read = since(start);
    start = std::chrono::steady_clock::now();
    ContactCleanupAnalyzer analyzer(PhoneNumberNormalizer::forRegionCode("AT"), {4, 3});
    auto report = analyzer.analyze(cards, {});
    double analysis = since(start);
    std::vector<ContactSnapshot> issueCards;
    std::set<std::string> issueIds;
    for (const auto& issue : report.issues) issueIds.insert(issue.contactIdentifier);
    for (const auto& card : cards)
        if (issueIds.count(card.identifier)) issueCards.push_back(card);

    auto total = std::chrono::steady_clock::now();
    start = std::chrono::steady_clock::now();
    auto backup = ContactBackupWriter().writeBackup(store, folder + "/backups", std::chrono::system_clock::now());
    double backupSeconds = since(start);
    start = std::chrono::steady_clock::now();
    MergeExecutor executor(store);
    auto merged = executor.execute(report.preselectedSuggestions(), backup);
    double mergeSeconds = since(start);
    start = std::chrono::steady_clock::now();
    auto deletion = executor.checkedDeletion(issueCards, &merged);
    store.apply(deletion.batch);
    double deleteSeconds = since(start);
    start = std::chrono::steady_clock::now();
    auto after = store.fetchAllContacts();
    double rereadSeconds = since(start);
    double run = since(total);
    std::printf("cards=%zu groups=%zu issues=%zu read_s=%.3f analyse_s=%.3f\n", cards.size(), report.groups.size(),
                report.issues.size(), read, analysis);
    std::printf("backup_s=%.3f (%lld cards) merges_s=%.3f (%lld merged) deletions_s=%.3f (%zu deleted) "
                "reread_s=%.3f (%zu cards) run_s=%.3f\n",
                backupSeconds, static_cast<long long>(backup.contactCount), mergeSeconds,
                static_cast<long long>(merged.mergedCount()), deleteSeconds, deletion.batch.deletions.size(),
                rereadSeconds, after.size(), run);
    return 0;
}
