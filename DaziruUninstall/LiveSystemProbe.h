#pragma once

#include "DaziruUninstall/SystemProbe.h"

#include <string_view>
#include <utility>

namespace daziru::uninstall {

// The probe of the machine the engine runs on. Launch jobs and installer packages are asked of
// the launchd control tool and the package tool; where they are missing (as on Linux) the
// answers are the neutral ones. Code signatures, last-use records and the registry of
// applications have no counterpart here and answer "unknown".
class LiveSystemProbe final : public SystemProbe {
public:
    struct Tools {
        std::string launchctl = "/bin/launchctl";
        std::string pkgutil = "/usr/sbin/pkgutil";
    };

    LiveSystemProbe() = default;
    explicit LiveSystemProbe(Tools tools) : tools_(std::move(tools)) {}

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

    // The package tool's listing as lines: split at every Unicode line break (a carriage
    // return and line feed count once), empty lines dropped, the rest kept unchanged.
    static std::vector<std::string> splitLines(std::string_view output);
    // The install root in a package's information property list: its "volume" (else "/") with
    // its "install-location" appended. Nothing when the text is not such a property list.
    static std::optional<std::string> installRoot(std::string_view packageInfo);

private:
    Tools tools_;
};

} // namespace daziru::uninstall
