#pragma once

#include "DaziruUninstall/Models.h"

#include <optional>
#include <string>
#include <vector>

namespace vuzavo::test {

// The names of these applications, in order.
inline std::vector<std::string> namesOf(const std::vector<daziru::uninstall::InstalledApp>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

// A catalogue entry under /Applications, without a bundle on disk.
inline daziru::uninstall::InstalledApp appNamed(std::string name,
                                                std::optional<std::string> identifier = std::nullopt) {
    daziru::uninstall::InstalledApp app;
    app.url = "/Applications/" + name + ".app";
    app.name = std::move(name);
    app.bundleIdentifier = std::move(identifier);
    return app;
}

} // namespace vuzavo::test
