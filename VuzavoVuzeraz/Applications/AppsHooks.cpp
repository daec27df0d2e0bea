/*
 * Turns the launch hooks' text into typed choices for the scripted run. The variables are read one
 * by one, so a value that is not understood leaves its own field at the default and does not stop
 * the others from being parsed.
 */
#include "VuzavoVuzeraz/Applications/AppsHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

AppsHooks AppsHooks::parse(const LaunchHooks& hooks) {
    AppsHooks parsed;
    if (auto view = hooks.value("DAZIRU_APPS_VIEW")) {
        if (*view == "list" || *view == "orphans") {
            parsed.view = view;
        } else {
            LaunchHooks::ignored("DAZIRU_APPS_VIEW", *view);
        }
    }
    if (auto name = hooks.value("DAZIRU_APPS_FILTER")) {
        parsed.filter = appFilterFromRawValue(*name);
        if (!parsed.filter) LaunchHooks::ignored("DAZIRU_APPS_FILTER", *name);
    }
    if (auto name = hooks.value("DAZIRU_APPS_SORT")) {
        parsed.sort = appSortFromRawValue(*name);
        if (!parsed.sort) LaunchHooks::ignored("DAZIRU_APPS_SORT", *name);
    }
    // Names are taken as given and without a log line, because nothing here can compare them with
    // the catalogue.
    parsed.check = hooks.list("DAZIRU_APPS_CHECK");
    parsed.focus = hooks.value("DAZIRU_APPS_FOCUS");
    if (auto action = hooks.value("DAZIRU_APPS_ACTION")) {
        if (*action == "uninstall") {
            parsed.action = AppsOperation::uninstall;
        } else if (*action == "reset") {
            parsed.action = AppsOperation::reset;
        } else if (*action == "orphans") {
            parsed.action = AppsOperation::orphans;
        } else {
            LaunchHooks::ignored("DAZIRU_APPS_ACTION", *action);
        }
    }
    if (auto orphans = hooks.value("DAZIRU_APPS_ORPHANS")) {
        // Just the exact word "all" sets the flag; another value is logged and leaves it false.
        parsed.allOrphans = *orphans == "all";
        if (!parsed.allOrphans) LaunchHooks::ignored("DAZIRU_APPS_ORPHANS", *orphans);
    }
    // Presence alone decides: the text of the value is neither compared nor logged.
    parsed.confirm = hooks.value("DAZIRU_APPS_CONFIRM").has_value();
    return parsed;
}

} // namespace vuzavo
