/*
 * Tests how the launch list is narrowed by a filter chip and a search text. Rows made by hand go
 * through PerformanceLaunchList::visible with both, and the ids that come back are compared in
 * order, so a changed order fails as well as a wrong choice.
 */
#include "VuzavoVuzeraz/Performance/PerformanceLaunchList.h"

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The id doubles as the name, so the ids in a result also tell which names were matched. By
// default a row is enabled, not broken and without a developer.
PerformanceLaunchRow row(std::string id, PerformanceLaunchKind kind, std::string label,
                         std::optional<std::string> developer = std::nullopt, bool enabled = true,
                         bool broken = false) {
    PerformanceLaunchRow made;
    made.id = id;
    made.name = id;
    made.label = std::move(label);
    made.kind = kind;
    made.developer = std::move(developer);
    made.isEnabled = enabled;
    made.isBroken = broken;
    return made;
}

} // namespace

// The user chip covers user agents and login items, the global chip global agents and daemons. The
// broken row is enabled and the disabled one is not broken, so the off and problems chips cannot
// be mistaken for each other.
TEST(PerformanceLaunchList, FilterChipsAndTheSharedSearchRule) {
    const std::vector<PerformanceLaunchRow> rows = {
        row("Syncthing", PerformanceLaunchKind::userAgent, "syncthing.service", "The Syncthing Foundation"),
        row("Nextcloud", PerformanceLaunchKind::loginItem, "com.nextcloud.desktopclient", std::nullopt, false),
        row("cups-applet", PerformanceLaunchKind::globalAgent, "print-applet", "Red Hat", true, true),
        row("Ölmonitor", PerformanceLaunchKind::daemon, "oel.service"),
    };
    struct Case {
        PerformanceLaunchFilter filter;
        std::string search;
        std::vector<std::string> shown;
    };
    // Chip and search must both hold: "applet" matches cups-applet, but that row is a global
    // agent, so the user chip leaves nothing. The query "ölMON" needs case folding beyond ASCII.
    for (const auto& [filter, search, shown] : std::vector<Case>{
             {PerformanceLaunchFilter::all, "", {"Syncthing", "Nextcloud", "cups-applet", "Ölmonitor"}},
             {PerformanceLaunchFilter::user, "", {"Syncthing", "Nextcloud"}},
             {PerformanceLaunchFilter::global, "", {"cups-applet", "Ölmonitor"}},
             {PerformanceLaunchFilter::off, "", {"Nextcloud"}},
             {PerformanceLaunchFilter::problems, "", {"cups-applet"}},
             // Name, label or developer; any case; blanks around the query ignored.
             {PerformanceLaunchFilter::all, " SYNC\t", {"Syncthing"}},
             {PerformanceLaunchFilter::all, "desktopclient", {"Nextcloud"}},
             {PerformanceLaunchFilter::all, "red hat", {"cups-applet"}},
             {PerformanceLaunchFilter::all, "ölMON", {"Ölmonitor"}},
             {PerformanceLaunchFilter::user, "applet", {}},
         }) {
        std::vector<std::string> ids;
        for (const auto& visible : PerformanceLaunchList::visible(rows, filter, search)) ids.push_back(visible.id);
        EXPECT_EQ(ids, shown) << rawValue(filter) << " '" << search << "'";
    }
}
