// The link-swap race in live mode, which the application's own auto-clean refuses to run in:
// scans the Hugging Face and Trash categories of the home folder named by HOME, then cleans
// them while another thread keeps exchanging their roots for links to an outside folder.
// Used by scripts/stress-removal-race; prints "<items removed> <items failed>".
//
//   HOME=FOLDER XDG_DATA_HOME=FOLDER/.local/share removal_race

#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace vuzavo;

int main() {
    const auto home = daziru::platform::envValue("HOME");
    const auto outside = daziru::platform::envValue("RACE_OUTSIDE");
    if (!home || !outside) {
        std::fprintf(stderr, "usage: HOME=FOLDER RACE_OUTSIDE=FOLDER removal_race\n");
        return 2;
    }
    std::vector<ScanCategory> categories;
    for (const char* id : {"huggingface", "trash"}) {
        ScanCategory category = *ScanCategory::find(id);
        if (auto result = CategoryScanner::scan(category)) category.items = result->items;
        for (auto& item : category.items) item.selected = true;
        categories.push_back(std::move(category));
    }
    auto jobs = Cleaner::plan(categories);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const fs::path roots[] = {fs::path(*home) / ".cache/huggingface/hub",
                                  fs::path(*home) / ".local/share/Trash/files"};
        std::error_code error;
        while (!done) {
            for (const auto& root : roots) {
                fs::path aside = root.string() + ".real";
                fs::rename(root, aside, error);
                fs::create_directory_symlink(*outside, root, error);
                std::this_thread::yield();
                fs::remove(root, error);
                fs::rename(aside, root, error);
            }
        }
    });
    auto outcomes = Cleaner::run(jobs);
    done = true;
    swapper.join();
    int failed = 0;
    for (const auto& outcome : outcomes) failed += outcome.failure ? 1 : 0;
    std::printf("%d %d\n", static_cast<int>(outcomes.size()) - failed, failed);
    return 0;
}
