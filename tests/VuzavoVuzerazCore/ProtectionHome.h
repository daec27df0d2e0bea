#pragma once

// A fixture home for the Protection module: browser profiles in the macOS layout, traces,
// launch agents and the facts file; and a model over it on the test clock.

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "DaziruPrivacy/TrustList.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruPrivacy/PrivacyFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vuzavo::test {

namespace fs = std::filesystem;
using Vars = std::map<std::string, std::string>;

inline void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class ProtectionHome : public FixtureHome {
public:
    explicit ProtectionHome(std::map<std::string, std::string> variables = {}) : FixtureHome(std::move(variables)) {}

    fs::path home() const { return fs::path(str()); }

    // A Chrome profile with history, cookies and a cache folder of `cacheFiles` files.
    void chrome(const std::string& profile = "Default", int cacheFiles = 3) {
        daziru::privacy::test::makeChromiumProfile(home() / "Library/Application Support/Google/Chrome" / profile, 3,
                                                   2);
        for (int i = 0; i < cacheFiles; ++i) {
            put(home() / "Library/Caches/Google/Chrome" / profile / "Cache" / ("data_" + std::to_string(i)),
                std::string(5000, 'c'));
        }
    }
    void firefox() {
        daziru::privacy::test::makeFirefoxProfile(home() / "Library/Application Support/Firefox/Profiles/abc.default",
                                                  3, 2);
        put(home() / "Library/Application Support/Firefox/profiles.ini",
            "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\nDefault=1\n");
        put(home() / "Library/Caches/Firefox/Profiles/abc.default/cache2/entries/A1", std::string(7000, 'f'));
    }
    void thumbnails(int files = 2) {
        for (int i = 0; i < files; ++i) {
            put(home() / ".daziru-fixture/system/private/var/folders/od/fixture/C/com.apple.QuickLook.thumbnailcache" /
                    ("thumb" + std::to_string(i)),
                std::string(4096, 't'));
        }
    }
    void shellHistory() { put(home() / ".zsh_history", ": 1:0;ls\n: 2:0;cd\n"); }
    // A user launch agent running `program`.
    void agent(const std::string& label, const std::string& program) {
        put(home() / "Library/LaunchAgents" / (label + ".plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>Label</key><string>" +
                label +
                "</string>"
                "<key>ProgramArguments</key><array><string>" +
                program +
                "</string></array>"
                "<key>RunAtLoad</key><true/></dict></plist>\n");
    }
    void program(const std::string& relative) { put(home() / relative, "#!/bin/sh\nexit 0\n"); }
    void facts(const std::string& json) { put(home() / ".daziru-fixture/protection.json", json); }
};

// The model over the fixture home, its clock, voice and log.
struct ProtectionRig {
    TestScheduler scheduler;
    MainSchedulerOverride main{scheduler};
    daziru::platform::LogCapture log;
    std::shared_ptr<daziru::platform::UserDefaults> previous =
        daziru::platform::setStandardDefaults(std::make_shared<daziru::platform::MemoryDefaults>());
    std::vector<std::string> spoken;
    std::vector<bool> scans; // each finished scan: whether it was spoken
    double glitch = 0;
    std::unique_ptr<ProtectionModel> model;
    // The frame's scripted run over the model, playing the launch hooks as the frame reads them.
    ProtectionHooks hooks = ProtectionHooks::parse(LaunchHooks::read());
    std::unique_ptr<ScriptedRun> script;
    ProtectionServices services;

    explicit ProtectionRig(ProtectionEnvironment environment = ProtectionEnvironment::make()) {
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string&, bool) -> std::optional<double> {
            spoken.push_back(group);
            return std::nullopt;
        };
        services.whoosh = [] {};
        services.impact = [] {};
        services.finishFeedback = [] {};
        services.alignmentFeedback = [] {};
        services.glitch = [this](double seconds) { glitch = seconds; };
        services.reducedMotion = [] { return false; };
        services.trustStorage = std::make_shared<daziru::privacy::UserDefaultsTrustListStorage>("TrustList.fixture");
        make(std::move(environment));
    }
    void make(ProtectionEnvironment environment) {
        script.reset();
        model = std::make_unique<ProtectionModel>(std::move(environment), services);
        QObject::connect(model.get(), &ProtectionModel::scanned, [this](bool spoken) { scans.push_back(spoken); });
        script = std::make_unique<ScriptedRun>(scheduler);
        script->drive(*model, hooks);
    }
    // Another model over the same home, clock and stored settings (as after a restart).
    void restart() { make(ProtectionEnvironment::make()); }
    ~ProtectionRig() {
        script.reset();
        model.reset();
        daziru::platform::setStandardDefaults(previous);
    }

    // Runs posts and worker results until the condition holds (the clock does not move).
    void until(const std::function<bool()>& done) { ASSERT_TRUE(scheduler.drainUntil(done, 20)); }
    void scan(bool speak = false) {
        bool finished = false;
        model->scan(speak, [&] { finished = true; });
        until([&] { return finished; });
    }
    // Advances the clock step by step, letting worker results in, until the condition holds.
    void advanceUntil(const std::function<bool()>& done, double limit = 30) {
        for (double spent = 0; !done() && spent < limit; spent += 0.05) {
            scheduler.settle(20);
            if (done()) break;
            scheduler.advance(0.05);
        }
        scheduler.settle(20);
        ASSERT_TRUE(done());
    }
    bool logged(const std::string& line) const {
        for (const std::string& entry : log.lines()) {
            if (entry == line) return true;
        }
        return false;
    }
    std::vector<std::string> lines(const std::string& prefix) const { return log.linesStartingWith(prefix); }
};

} // namespace vuzavo::test
