// Runs the similar photo finder with the Clutter screen's settings over folders and prints one
// line of key=value pairs: groups, photos in them, photos analysed, wall seconds, peak memory.
// With --labels FILE (lines "label<TAB>path": photos with one label are copies of one photo) it
// also prints the pair precision and recall of the groups. --score GROUPS scores another tool's
// groups (one group a line, paths separated by tabs) against the labels instead of searching.
// --groups FILE writes our groups in that layout.
//
//   photo_find [--concurrency N] [--min-size N] [--burst-window SECONDS] [--labels FILE] [--groups FILE] FOLDER...
//   photo_find --labels FILE --score GROUPS

#include "DaziruClutter/DiskScanOptions.h"
#include "DaziruClutter/SimilarPhotoFinder.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace daziru::clutter;

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: photo_find [--concurrency N] [--min-size N] [--burst-window SECONDS] [--labels FILE] "
                         "[--groups FILE] FOLDER...\n"
                         "       photo_find --labels FILE --score GROUPS\n");
    std::exit(2);
}

using Groups = std::vector<std::vector<std::string>>;

std::map<std::string, std::string> readLabels(const std::string& file) {
    std::map<std::string, std::string> labels;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) labels[line.substr(tab + 1)] = line.substr(0, tab);
    }
    return labels;
}

Groups readGroups(const std::string& file) {
    Groups groups;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> group;
        std::stringstream fields(line);
        std::string path;
        while (std::getline(fields, path, '\t')) {
            if (!path.empty()) group.push_back(path);
        }
        if (group.size() >= 2) groups.push_back(std::move(group));
    }
    return groups;
}

// Pairs of photos put together, against pairs of copies of one photo (photos without a label
// count as photos of their own).
void score(const Groups& groups, const std::map<std::string, std::string>& labels) {
    auto labelOf = [&](const std::string& path) {
        auto found = labels.find(path);
        return found == labels.end() ? "?" + path : found->second;
    };
    long long predicted = 0, correct = 0;
    for (const auto& group : groups) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            for (std::size_t j = i + 1; j < group.size(); ++j) {
                ++predicted;
                if (labelOf(group[i]) == labelOf(group[j])) ++correct;
            }
        }
    }
    std::map<std::string, long long> sizes;
    for (const auto& [path, label] : labels) ++sizes[label];
    long long truePairs = 0;
    for (const auto& [label, size] : sizes) truePairs += size * (size - 1) / 2;
    std::printf(" pairs_found=%lld pairs_true=%lld pair_precision=%.4f pair_recall=%.4f", predicted, truePairs,
                predicted ? static_cast<double>(correct) / predicted : 1.0,
                truePairs ? static_cast<double>(correct) / truePairs : 1.0);
}

} // namespace

int main(int argc, char** argv) {
    int concurrency = SimilarPhotoFinder::defaultConcurrency(DiskScanOptions::activeProcessors());
    std::int64_t minimumSize = 50'000;
    double burstWindow = 10.0;
    std::string labelsFile, groupsFile, scoreFile;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (argument == "--concurrency") {
            concurrency = std::atoi(value().c_str());
        } else if (argument == "--min-size") {
            minimumSize = std::atoll(value().c_str());
        } else if (argument == "--burst-window") {
            burstWindow = std::atof(value().c_str());
        } else if (argument == "--labels") {
            labelsFile = value();
        } else if (argument == "--groups") {
            groupsFile = value();
        } else if (argument == "--score") {
            scoreFile = value();
        } else if (!argument.empty() && argument[0] == '-') {
            usage();
        } else {
            folders.push_back(argument);
        }
    }
    if (!scoreFile.empty()) {
        if (labelsFile.empty()) usage();
        const Groups groups = readGroups(scoreFile);
        std::printf("groups=%zu", groups.size());
        score(groups, readLabels(labelsFile));
        std::printf("\n");
        return 0;
    }
    if (folders.empty()) usage();

    SimilarPhotoOptions options(folders, false, "", 0.3f, burstWindow, 1.5f, minimumSize, 3000, 64, concurrency);
    SimilarPhotoFinder finder(options, std::make_shared<PerceptualFeatureProvider>());
    long long analysed = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<SimilarPhotoGroup> found;
    try {
        found = finder.find({}, [&](const SimilarPhotoProgress& report) { analysed = report.analysed; });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "photo_find: %s\n", error.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage resources {};
    getrusage(RUSAGE_SELF, &resources);

    Groups groups;
    long long inGroups = 0;
    for (const auto& group : found) {
        std::vector<std::string> paths;
        for (const auto& photo : group.photos) paths.push_back(photo.url);
        inGroups += static_cast<long long>(paths.size());
        groups.push_back(std::move(paths));
    }
    if (!groupsFile.empty()) {
        std::ofstream out(groupsFile);
        for (const auto& group : groups) {
            for (std::size_t i = 0; i < group.size(); ++i) out << (i ? "\t" : "") << group[i];
            out << "\n";
        }
    }
    std::printf("groups=%zu photos_in_groups=%lld analysed=%lld seconds=%.3f peak_rss_mib=%.1f concurrency=%d",
                groups.size(), inGroups, analysed, seconds, resources.ru_maxrss / 1024.0, finder.options.concurrency);
    if (!labelsFile.empty()) score(groups, readLabels(labelsFile));
    std::printf("\n");
    return 0;
}
