#include "VuzavoVuzeraz/Monitor/MonitorModel.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

namespace {

constexpr const char* keepKey = "keepInMenuBar";

bool startKeepsInMenuBar(const daziru::platform::UserDefaults& defaults, const LaunchHooks& hooks) {
    auto hook = hooks.value("DAZIRU_KEEP_IN_MENUBAR");
    if (hook == "0") return false;
    if (hook == "1") return true;
    return defaults.boolValue(keepKey).value_or(true);
}

} // namespace

MonitorModel::MonitorModel(daziru::platform::UserDefaults& defaults, const LaunchHooks& hooks)
    : defaults_(defaults), keepsInMenuBar_(startKeepsInMenuBar(defaults, hooks)) {}

MonitorModel::MonitorModel(daziru::platform::UserDefaults& defaults) : MonitorModel(defaults, LaunchHooks::none()) {}

void MonitorModel::setKeepsInMenuBar(bool keeps) {
    defaults_.setBool(keepKey, keeps);
    if (keeps == keepsInMenuBar_) return;
    keepsInMenuBar_ = keeps;
    emit keepsInMenuBarChanged();
}

} // namespace vuzavo
