// What Full Care's shares cost: six contributors offering thousands of paths below a home reached
// through a link, a third of each later one's paths inside the first one's. Prints the time to
// work the shares out after a contributor's change, and the time of one paint's reads (the
// readout's total and the six tiles') while nothing changes.
// Usage: fullcare_shares [paths per contributor]
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/ModuleNavigator.h"

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vuzavo;
namespace fs = std::filesystem;

namespace {

class BenchContributor : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    explicit BenchContributor(AppModule module) : module_(module) {}
    AppModule fullCareModule() const override { return module_; }
    std::vector<FullCareRunItem> fullCareSafeItems() const override { return items; }
    void set(std::vector<FullCareRunItem> next) {
        items = std::move(next);
        emit changed();
    }
    std::vector<FullCareRunItem> items;

signals:
    void changed();

private:
    AppModule module_;
};

class StillNavigator : public ModuleNavigator {
public:
    AppModule module() const override { return AppModule::fullCare; }
    void show(AppModule) override {}
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int perContributor = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    // The home lies in data/home/u and is reached as home/u; 100 folders of files.
    const fs::path root = fs::temp_directory_path() / ("fullcare_shares." + std::to_string(::getpid()));
    for (int folder = 0; folder < 100; ++folder) fs::create_directories(root / "data/home/u/.cache" / std::to_string(folder));
    fs::create_directory_symlink(root / "data/home", root / "home");
    const std::string linked = (root / "home/u/.cache/").string();
    const std::string real = (root / "data/home/u/.cache/").string();

    const AppModule modules[] = {AppModule::cleanup,      AppModule::protection,  AppModule::clutter,
                                 AppModule::applications, AppModule::performance, AppModule::contacts};
    std::vector<std::unique_ptr<BenchContributor>> owned;
    std::vector<FullCareContributor*> contributors;
    for (int c = 0; c < 6; ++c) {
        auto contributor = std::make_unique<BenchContributor>(modules[c]);
        std::vector<FullCareRunItem> items(10);
        for (int i = 0; i < perContributor; ++i) {
            // The first contributor's paths are spelt through the link; a third of every later
            // one's are the same files spelt resolved, the rest their own.
            const bool shared = c > 0 && i % 3 == 0;
            const std::string base = c == 0 ? linked : real;
            std::string name = shared || c == 0 ? std::string("f") : std::string("c").append(std::to_string(c)).append("-");
            name.append(std::to_string(i));
            auto& item = items[std::size_t(i % 10)];
            item.id = "item" + std::to_string(c) + "-" + std::to_string(i % 10);
            item.bytes += 100;
            item.paths.push_back({base + std::to_string(i % 100) + "/" + name, 100});
        }
        contributor->items = std::move(items);
        contributors.push_back(contributor.get());
        owned.push_back(std::move(contributor));
    }
    StillNavigator navigation;
    FullCareServices services;
    services.speak = [](const std::string&, const std::string&, bool) { return std::optional<double>(); };
    services.tick = [] {};
    FullCareModel model(contributors, navigation, services);

    const int changes = 20;
    std::int64_t total = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < changes; ++i) {
        owned[std::size_t(i % 6)]->set(owned[std::size_t(i % 6)]->items);
        total = model.safeBytes();
    }
    const double cold = seconds(std::chrono::steady_clock::now() - start) / changes;

    const int paints = 1000;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < paints; ++i) {
        total = model.safeBytes();
        for (const auto& contributor : owned) total += model.safeBytes(*contributor) * 0;
    }
    const double warm = seconds(std::chrono::steady_clock::now() - start) / paints;
    fs::remove_all(root);

    std::printf("fullcare_shares: 6 contributors x %d paths, %lld bytes safe\n", perContributor, (long long)total);
    std::printf("  after a change: %.3f ms to work the shares out\n", cold * 1e3);
    std::printf("  one paint's reads (total and six tiles) while nothing changes: %.4f ms\n", warm * 1e3);
    return 0;
}

#include "fullcare_shares.moc"
