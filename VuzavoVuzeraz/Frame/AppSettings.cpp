#include "VuzavoVuzeraz/Frame/AppSettings.h"

#include "DaziruClutter/DirectoryReader.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace vuzavo {

namespace {

constexpr const char* statusPathKey = "scanStatusPath";

} // namespace

std::string appSettingsPath() {
    if (const auto& fixture = Sandbox::fixtureHome()) return *fixture + "/.daziru-fixture/defaults.json";
    return daziru::platform::standardDefaultsPath();
}

void openAppSettings() {
    daziru::platform::setStandardDefaults(std::make_shared<daziru::platform::JsonFileDefaults>(appSettingsPath()));
}

void keepScanStatusPath(daziru::platform::UserDefaults& defaults, const std::string& kernel) {
    using daziru::clutter::StatusPath;
    if (auto kept = defaults.value(statusPathKey); kept && kept->is_object()) {
        const auto path = kept->find("path");
        const auto under = kept->find("kernel");
        if (path != kept->end() && path->is_string() && under != kept->end() && under->is_string() &&
            under->get<std::string>() == kernel) {
            if (auto known = daziru::clutter::statusPathFromRawValue(path->get<std::string>()))
                daziru::clutter::useKeptStatusPath(*known);
        }
    }
    daziru::clutter::onStatusPathMeasured([&defaults, kernel](StatusPath measured) {
        defaults.setValue(statusPathKey,
                          {{"path", std::string(daziru::clutter::rawValue(measured))}, {"kernel", kernel}});
    });
}

std::string kernelRelease() {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    return names.release;
}

} // namespace vuzavo
