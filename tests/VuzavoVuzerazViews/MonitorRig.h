#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <map>
#include <memory>
#include <string>

namespace vuzavo::test {

// Launch hooks holding exactly `variables`.
inline LaunchHooks hooksWith(const std::map<std::string, std::string>& variables) {
    LaunchHooks hooks;
    for (const auto& [name, value] : variables) hooks.variables.emplace(name, value);
    return hooks;
}

// A monitor for the views' tests: on `scheduler`, with the settings of `hooks`, nothing spoken,
// played or felt, measuring through `environment`.
inline std::unique_ptr<MonitorModel> monitorFor(daziru::platform::UserDefaults& defaults, Scheduler& scheduler,
                                                const LaunchHooks& hooks, MonitorEnvironment environment) {
    MonitorServices services;
    services.scheduler = &scheduler;
    services = MonitorHooks::from(hooks).services(services);
    services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
    services.impact = [] {};
    services.finishFeedback = [] {};
    return std::make_unique<MonitorModel>(defaults, services, std::move(environment));
}

} // namespace vuzavo::test
