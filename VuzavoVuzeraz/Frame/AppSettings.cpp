#include "VuzavoVuzeraz/Frame/AppSettings.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <memory>

namespace vuzavo {

std::string appSettingsPath() {
    if (const auto& fixture = Sandbox::fixtureHome()) return *fixture + "/.daziru-fixture/defaults.json";
    return daziru::platform::standardDefaultsPath();
}

void openAppSettings() {
    daziru::platform::setStandardDefaults(std::make_shared<daziru::platform::JsonFileDefaults>(appSettingsPath()));
}

} // namespace vuzavo
