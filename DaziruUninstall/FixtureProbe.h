#pragma once

#include "DaziruUninstall/SystemProbe.h"

#include <map>
#include <string_view>
#include <utility>

namespace daziru::uninstall {

// A fixture home's answers about applications, from ".daziru-fixture/apps.json".
struct FixtureAppFacts {
    struct App {
        std::optional<std::string> team;
        std::optional<double> lastUsedDaysAgo; // fractions allowed
        bool operator==(const App&) const = default;
    };
    std::map<std::string, App> apps;  // by the bundle's file name, extension included
    std::vector<std::string> running; // bundle identifiers, any case

    // The facts in the JSON text: an object with "apps" and "running" (both required); a value
    // of the wrong type anywhere makes the whole text unusable.
    static std::optional<FixtureAppFacts> decode(std::string_view json);
    // The fixture home's facts; empty facts when the file is missing or unusable.
    static FixtureAppFacts load(const std::string& fixtureHome);

    bool operator==(const FixtureAppFacts&) const = default;
};

// The system probe of a fixture home: teams, last-use dates and running applications from the
// facts; no sealed volume, loaded job, installed package or registered application exists.
class FixtureProbe final : public SystemProbe {
public:
    explicit FixtureProbe(FixtureAppFacts facts) : facts_(std::move(facts)) {}

    const FixtureAppFacts& facts() const { return facts_; }

    uid_t currentUserID() const override;
    std::optional<std::string> teamIdentifier(const std::string& bundlePath) const override;
    std::optional<Date> lastUsedDate(const std::string& bundlePath) const override;
    std::set<std::string> runningBundleIdentifiers() const override;
    bool isOnSealedSystemVolume(const std::string& path) const override;
    bool isLaunchJobLoaded(const std::string& label, const LaunchDomain& domain) const override;
    std::vector<std::string> installedPackageIdentifiers() const override;
    std::vector<std::string> packageFiles(const std::string& identifier) const override;
    std::optional<std::string> packageInstallRoot(const std::string& identifier) const override;
    bool applicationExists(const std::string& bundleIdentifier) const override;

private:
    const FixtureAppFacts::App* entry(const std::string& bundlePath) const;

    FixtureAppFacts facts_;
};

} // namespace daziru::uninstall
