#pragma once

#include "DaziruUninstall/Models.h"

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace daziru::uninstall {

// Everything the engine asks the running system. No question fails: what cannot be told gets
// the neutral answer (nothing, false, empty). Implementations keep no changing state, so any
// number of tasks may ask at once.
class SystemProbe {
public:
    virtual ~SystemProbe() = default;

    // The user whose graphical launchd domain holds the user's jobs.
    virtual uid_t currentUserID() const = 0;
    virtual std::optional<std::string> teamIdentifier(const std::string& bundlePath) const = 0;
    virtual std::optional<Date> lastUsedDate(const std::string& bundlePath) const = 0;
    // Bundle identifiers of the running applications, lowercased.
    virtual std::set<std::string> runningBundleIdentifiers() const = 0;
    virtual bool isOnSealedSystemVolume(const std::string& path) const = 0;
    virtual bool isLaunchJobLoaded(const std::string& label, const LaunchDomain& domain) const = 0;
    // Identifiers of the installer packages the system keeps receipts for, in the tool's order.
    virtual std::vector<std::string> installedPackageIdentifiers() const = 0;
    // The package's recorded paths, relative to its install root, in the tool's order.
    virtual std::vector<std::string> packageFiles(const std::string& identifier) const = 0;
    virtual std::optional<std::string> packageInstallRoot(const std::string& identifier) const = 0;
    // Whether the system knows an application with this identifier anywhere.
    virtual bool applicationExists(const std::string& bundleIdentifier) const = 0;
};

} // namespace daziru::uninstall
