// Permanent deletion as the Trash category and emptying the Trash do it: with descriptors, on
// one device, stoppable. Beside `rm -rf --one-file-system` in permanent_delete_compare.sh.
//
//   permanent_delete delete FOLDER
//       removes FOLDER and prints "<seconds> <entries removed>"
//   permanent_delete empty-half DATA-HOME
//       empties the Trash under DATA-HOME/Trash, stopping once half of its entries' files and
//       folders are gone, then checks that every entry left keeps its info file and every info
//       file its entry; prints "<seconds> <entries removed> <entries left> consistent|INCONSISTENT"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace daziru::platform;

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int deleteTree(const std::string& folder) {
    auto start = std::chrono::steady_clock::now();
    auto item = pinPath(folder);
    if (!item) {
        std::fprintf(stderr, "permanent_delete: %s\n", item.error().message.c_str());
        return 1;
    }
    auto removed = removePermanently(*item);
    double seconds = since(start);
    if (!removed) {
        std::fprintf(stderr, "permanent_delete: %s\n", removed.error().message.c_str());
        return 1;
    }
    std::printf("%.3f %lld\n", seconds, static_cast<long long>(removed->removed));
    return 0;
}

std::int64_t countEntries(const fs::path& folder) {
    std::int64_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++count;
    return count;
}

int emptyHalf(const std::string& dataHome) {
    EnvironmentOverride environment{{{"XDG_DATA_HOME", dataHome}}};
    fs::path trash = fs::path(dataHome) / "Trash";
    std::int64_t total = countEntries(trash / "files");
    std::stop_source stop;
    auto start = std::chrono::steady_clock::now();
    auto emptied = emptyTrash(trash.string(), stop.get_token(), [&](std::int64_t removed) {
        if (removed >= total / 2) stop.request_stop();
    });
    double seconds = since(start);
    if (!emptied) {
        std::fprintf(stderr, "permanent_delete: %s\n", emptied.error().message.c_str());
        return 1;
    }
    std::set<std::string> entries, infos;
    for (const auto& entry : fs::directory_iterator(trash / "files")) entries.insert(entry.path().filename().string());
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        std::string name = info.path().filename().string();
        infos.insert(name.substr(0, name.size() - std::string(".trashinfo").size()));
    }
    bool consistent = entries == infos && emptied->stopped;
    std::printf("%.3f %lld %zu %s\n", seconds, static_cast<long long>(emptied->removed), entries.size(),
                consistent ? "consistent" : "INCONSISTENT");
    return consistent ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "delete") return deleteTree(argv[2]);
    if (argc == 3 && mode == "empty-half") return emptyHalf(argv[2]);
    std::fprintf(stderr, "usage: permanent_delete delete FOLDER | empty-half DATA-HOME\n");
    return 2;
}
