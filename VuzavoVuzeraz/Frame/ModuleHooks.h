#pragma once

#include "VuzavoVuzeraz/Applications/AppsHooks.h"
#include "VuzavoVuzeraz/Cleanup/CleanupHooks.h"
#include "VuzavoVuzeraz/Clutter/ClutterHooks.h"
#include "VuzavoVuzeraz/Contacts/ContactsHooks.h"
#include "VuzavoVuzeraz/DiskLens/LensHooks.h"
#include "VuzavoVuzeraz/Drives/DrivesHooks.h"
#include "VuzavoVuzeraz/FullCare/FullCareHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Performance/PerformanceHooks.h"
#include "VuzavoVuzeraz/Protection/ProtectionHooks.h"

#include <string>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// Every module's launch hooks, each parsed once into its typed value (a value that is not
// understood is warned about once, with its name). The frame hands them to the models, the
// scripted run and the tray; nothing below it reads a hook by its name.
struct ModuleHooks {
    CleanupHooks cleanup;
    AppsHooks apps;
    ContactsHooks contacts;
    ClutterHooks clutter;
    LensHooks lens;
    PerformanceHooks performance;
    ProtectionHooks protection;
    DrivesHooks drives;
    FullCareHooks fullCare;
    MonitorHooks monitor;

    static ModuleHooks parse(const LaunchHooks& hooks);
    // The DAZIRU_ names set that no part of the application reads, in order.
    static std::vector<std::string> unknownNames(const LaunchHooks& hooks);
    // Logs "hooks: unknown NAME (nothing reads it)" for each of them.
    static void warnUnknown(const LaunchHooks& hooks);
};

} // namespace vuzavo
