/*
 * Answers questions about applications from a JSON file in a fixture home instead of asking the
 * system. load() reads the text, decode() turns it into facts or refuses it whole, and the probe
 * looks bundles up in those facts by file name. The queries change nothing, so the answers stay
 * the same for the probe's life, apart from last-use dates, which are counted back from the
 * current time.
 */
#include "DaziruUninstall/FixtureProbe.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/Text.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace daziru::uninstall {

std::optional<FixtureAppFacts> FixtureAppFacts::decode(std::string_view json) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line tests.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    const auto apps = root.find("apps");
    const auto running = root.find("running");
    if (apps == root.end() || !apps->is_object() || running == root.end() || !running->is_array()) return std::nullopt;
    FixtureAppFacts facts;
    for (const auto& [name, value] : apps->items()) {
        if (!value.is_object()) return std::nullopt;
        App app;
        // A missing key and an explicit null mean the same: the field stays unset. Only a value of
        // another type refuses the text.
        if (const auto team = value.find("team"); team != value.end() && !team->is_null()) {
            if (!team->is_string()) return std::nullopt;
            app.team = team->get<std::string>();
        }
        if (const auto days = value.find("lastUsedDaysAgo"); days != value.end() && !days->is_null()) {
            if (!days->is_number()) return std::nullopt;
            app.lastUsedDaysAgo = days->get<double>();
        }
        facts.apps.emplace(name, std::move(app));
    }
    for (const auto& identifier : *running) {
        if (!identifier.is_string()) return std::nullopt;
        facts.running.push_back(identifier.get<std::string>());
    }
    return facts;
}

FixtureAppFacts FixtureAppFacts::load(const std::string& fixtureHome) {
    auto contents = platform::readOutsideFile(FileSystemHelpers::appending(fixtureHome, ".daziru-fixture/apps.json"));
    // The nesting has to be checked before decode(), since afterwards the parser would already
    // have gone through the deep input.
    if (!contents || !platform::jsonNestingWithin(*contents)) return {};
    return decode(*contents).value_or(FixtureAppFacts{});
}

// The lookup uses the last path component alone, so "/A/Foo.app" and "/B/Foo.app" share one entry.
// The pointer leads into facts_ and must not outlive the probe.
const FixtureAppFacts::App* FixtureProbe::entry(const std::string& bundlePath) const {
    const auto found = facts_.apps.find(FileSystemHelpers::lastPathComponent(bundlePath));
    return found == facts_.apps.end() ? nullptr : &found->second;
}

uid_t FixtureProbe::currentUserID() const { return getuid(); }

std::optional<std::string> FixtureProbe::teamIdentifier(const std::string& bundlePath) const {
    const auto* app = entry(bundlePath);
    return app != nullptr ? app->team : std::nullopt;
}

std::optional<Date> FixtureProbe::lastUsedDate(const std::string& bundlePath) const {
    const auto* app = entry(bundlePath);
    if (app == nullptr || !app->lastUsedDaysAgo) return std::nullopt;
    // 1.5 days give 129,600 seconds, and the limit below lies at about 115,740 days. A negative
    // count is accepted and gives a date in the future.
    const double seconds = *app->lastUsedDaysAgo * 86'400.0;
    // A date beyond what the clock can hold (some hundred years away) is no date at all.
    if (!(std::abs(seconds) < 1e10)) return std::nullopt;
    // The cast to the clock's whole ticks comes after the limit, because converting a double that
    // does not fit the integer is undefined.
    const std::chrono::duration<double> ago(seconds);
    return std::chrono::system_clock::now() - std::chrono::duration_cast<Date::duration>(ago);
}

std::set<std::string> FixtureProbe::runningBundleIdentifiers() const {
    std::set<std::string> running;
    // Lowercasing makes identifiers that differ only in case a single entry, and callers have to
    // look them up in lowercase.
    for (const auto& identifier : facts_.running) running.insert(text::lowercased(identifier));
    return running;
}

bool FixtureProbe::isOnSealedSystemVolume(const std::string&) const { return false; }
bool FixtureProbe::isLaunchJobLoaded(const std::string&, const LaunchDomain&) const { return false; }
std::vector<std::string> FixtureProbe::installedPackageIdentifiers() const { return {}; }
std::vector<std::string> FixtureProbe::packageFiles(const std::string&) const { return {}; }
std::optional<std::string> FixtureProbe::packageInstallRoot(const std::string&) const { return std::nullopt; }
bool FixtureProbe::applicationExists(const std::string&) const { return false; }

} // namespace daziru::uninstall
