/*
 * Answers system questions from public fields that a test fills in. Lookups by key give an empty
 * or negative answer when nothing was entered, so a test writes just what it cares about. The
 * package listing is counted along with the application lookups, which lets a test check how often
 * each was asked.
 */
#pragma once

#include "DaziruUninstall/SystemProbe.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace daziru::uninstall::test {

// A system probe whose answers the test writes; it counts the application lookups.
class ScriptedProbe final : public SystemProbe {
public:
    uid_t user = 501;
    std::map<std::string, std::string> teams; // by bundle path
    std::set<std::string> running;
    std::set<std::string> loadedJobs; // "<domain target>/<label>"
    std::vector<std::string> packages;
    std::map<std::string, std::vector<std::string>> files;
    std::map<std::string, std::string> installRoots;
    std::set<std::string> knownApplications;
    // Mutable because the questions are const methods. An identifier appears here once it has been
    // asked for, its count starting at 1.
    mutable std::map<std::string, int> lookups;
    mutable int packageListings = 0; // asks for the installer's receipts

    uid_t currentUserID() const override { return user; }
    std::optional<std::string> teamIdentifier(const std::string& bundlePath) const override {
        const auto found = teams.find(bundlePath);
        return found == teams.end() ? std::nullopt : std::optional(found->second);
    }
    // The last use, like the sealed volume below, has a fixed answer that no field changes.
    std::optional<Date> lastUsedDate(const std::string&) const override { return std::nullopt; }
    std::set<std::string> runningBundleIdentifiers() const override { return running; }
    bool isOnSealedSystemVolume(const std::string&) const override { return false; }
    bool isLaunchJobLoaded(const std::string& label, const LaunchDomain& domain) const override {
        // The key joins both parts, so a label loaded in one domain is not loaded in another:
        // system/a and gui/501/a are two entries.
        return loadedJobs.contains(domain.target() + "/" + label);
    }
    std::vector<std::string> installedPackageIdentifiers() const override {
        ++packageListings;
        return packages;
    }
    std::vector<std::string> packageFiles(const std::string& identifier) const override {
        const auto found = files.find(identifier);
        return found == files.end() ? std::vector<std::string>{} : found->second;
    }
    std::optional<std::string> packageInstallRoot(const std::string& identifier) const override {
        const auto found = installRoots.find(identifier);
        return found == installRoots.end() ? std::nullopt : std::optional(found->second);
    }
    bool applicationExists(const std::string& bundleIdentifier) const override {
        // Counted before the answer, so an unknown application adds to its count too.
        ++lookups[bundleIdentifier];
        return knownApplications.contains(bundleIdentifier);
    }
};

} // namespace daziru::uninstall::test
