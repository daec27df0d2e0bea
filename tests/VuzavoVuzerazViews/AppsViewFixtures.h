#pragma once

// A real Applications model over a fixture home for the view tests and review pictures: a test
// clock, measured sizes from a table (one bundle whose measuring waits at a gate) and no voice.
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vuzavo::test {

struct AppsRig {
    FixtureHome home;
    std::map<std::string, std::int64_t> sizes; // by bundle file name
    std::string waiting;                       // the bundle whose measuring waits for the gate
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = false;
    // Last, so it goes first: it waits for the measuring, which reads the fields above.
    TestScheduler scheduler;

    explicit AppsRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {}
    ~AppsRig() { open(); }

    void app(const std::string& name, const std::string& identifier, std::int64_t size) {
        daziru::uninstall::test::writeApp(home / ("Applications/" + name + ".app"), identifier, name);
        sizes[name + ".app"] = size;
    }
    void systemApp(const std::string& name, const std::string& identifier) {
        daziru::uninstall::test::writeApp(home / (".daziru-fixture/system/System/Applications/" + name + ".app"),
                                          identifier, name);
        sizes[name + ".app"] = 3'000'000;
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
        }
        opened.notify_all();
    }
    AppsServices services() {
        AppsServices services;
        services.scheduler = &scheduler;
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        services.measure = [this](const std::string& bundle) {
            const std::string name = std::filesystem::path(bundle).filename().string();
            if (name == waiting) {
                std::unique_lock lock(mutex);
                opened.wait(lock, [this] { return gateOpen; });
            }
            const auto found = sizes.find(name);
            return found == sizes.end() ? std::int64_t(0) : found->second;
        };
        return services;
    }
    // A model with its catalogue loaded and the sizes measured (all but the waiting one).
    std::unique_ptr<AppsModel> make() {
        auto model = std::make_unique<AppsModel>(AppsEnvironment::make(), services());
        model->loadIfNeeded(false);
        scheduler.drainUntil([&] { return !model->isLoading() && measured(*model); });
        return model;
    }
    bool measured(const AppsModel& model) const {
        for (const auto& app : model.apps()) {
            const std::string name = std::filesystem::path(app.url).filename().string();
            if (name != waiting && !app.sizeOnDisk) return false;
        }
        return true;
    }
    static const daziru::uninstall::InstalledApp& named(const AppsModel& model, const std::string& name) {
        for (const auto& app : model.apps()) {
            if (app.name == name) return app;
        }
        throw std::runtime_error("no application " + name);
    }
};

} // namespace vuzavo::test
