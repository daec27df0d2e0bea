/*
 * Copies the Cleanup switches out of the launch hooks; an automatic clean asked for without an
 * automatic scan is dropped here and never starts.
 */
#include "VuzavoVuzeraz/Cleanup/CleanupHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

CleanupHooks CleanupHooks::parse(const LaunchHooks& hooks) {
    CleanupHooks parsed;
    parsed.select = hooks.list("DAZIRU_SELECT");
    parsed.running = hooks.list("DAZIRU_TEST_RUNNING");
    parsed.detail = hooks.value("DAZIRU_DETAIL");
    parsed.autoClean = hooks.autoScan && hooks.autoClean;
    parsed.holdConfirmation = hooks.holdConfirmation;
    return parsed;
}

} // namespace vuzavo
