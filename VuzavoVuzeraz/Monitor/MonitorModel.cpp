#include "VuzavoVuzeraz/Monitor/MonitorModel.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"

namespace vuzavo {

namespace {

constexpr const char* keepKey = "keepInMenuBar";

bool startKeepsInMenuBar(const daziru::platform::UserDefaults& defaults) {
    auto hook = daziru::platform::envValue("DAZIRU_KEEP_IN_MENUBAR");
    if (hook == "0") return false;
    if (hook == "1") return true;
    return defaults.boolValue(keepKey).value_or(true);
}

} // namespace

MonitorModel& MonitorModel::shared() {
    static auto* model = new MonitorModel(daziru::platform::standardDefaults());
    return *model;
}

MonitorModel::MonitorModel(daziru::platform::UserDefaults& defaults)
    : defaults_(defaults), keepsInMenuBar_(startKeepsInMenuBar(defaults)) {}

void MonitorModel::setKeepsInMenuBar(bool keeps) {
    defaults_.setBool(keepKey, keeps);
    if (keeps == keepsInMenuBar_) return;
    keepsInMenuBar_ = keeps;
    emit keepsInMenuBarChanged();
}

} // namespace vuzavo
