#include "VuzavoVuzeraz/Frame/AppSettings.h"

#include "DaziruClutter/DirectoryReader.h"
#include "DaziruPlatform/Processors.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include <memory>
#include <optional>

namespace vuzavo {

namespace {

constexpr const char* statusPathKey = "scanStatusPath";
// How the kept path was judged: by the processor time each path cost. A path kept without it was
// judged by the wall time, which a busy machine's scheduler decides as much as the paths do.
constexpr const char* judgedBy = "processorTime";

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
        auto text = [&](const char* key) -> std::optional<std::string> {
            const auto found = kept->find(key);
            if (found == kept->end() || !found->is_string()) return std::nullopt;
            return found->get<std::string>();
        };
        // A path kept without its processors was measured before they were known to matter.
        const auto path = text("path");
        if (path && text("kernel") == kernel && text("processors") == daziru::platform::allowedProcessors() &&
            text("by") == judgedBy) {
            if (auto known = daziru::clutter::statusPathFromRawValue(*path)) daziru::clutter::useKeptStatusPath(*known);
        }
    }
    daziru::clutter::onStatusPathMeasured([&defaults, kernel](StatusPath measured, const std::string& processors) {
        defaults.setValue(statusPathKey, {{"path", std::string(daziru::clutter::rawValue(measured))},
                                          {"kernel", kernel},
                                          {"processors", processors},
                                          {"by", judgedBy}});
    });
}

std::string kernelRelease() {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    return names.release;
}

} // namespace vuzavo
