#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

namespace vuzavo {

LaunchHooks LaunchHooks::read() {
    using daziru::platform::envSeconds;
    using daziru::platform::envValue;
    LaunchHooks hooks;
    hooks.exportAppIcon = envValue("DAZIRU_EXPORT_APPICON");
    hooks.module = envValue("DAZIRU_MODULE");
    hooks.rail = envValue("DAZIRU_RAIL");
    hooks.boot = envValue("DAZIRU_BOOT");
    hooks.about = envValue("DAZIRU_ABOUT").has_value();
    hooks.pointer = Sandbox::list("DAZIRU_POINTER");
    hooks.autoScan = envValue("DAZIRU_AUTOSCAN").has_value();
    hooks.autoClean = envValue("DAZIRU_AUTOCLEAN").has_value();
    hooks.holdConfirmation = envValue("DAZIRU_HOLD_CONFIRM").has_value();
    hooks.autoQuit = envSeconds("DAZIRU_AUTOQUIT");
    hooks.closeWindowAfter = envSeconds("DAZIRU_CLOSE_WINDOW_AFTER");
    hooks.reopenAfter = envSeconds("DAZIRU_REOPEN_AFTER");
    hooks.fullCare = envValue("DAZIRU_FULLCARE").has_value();
    hooks.scrollTo = envValue("DAZIRU_SCROLL_TO");
    return hooks;
}

} // namespace vuzavo
