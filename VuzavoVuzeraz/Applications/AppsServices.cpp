// AppsServices: the live effects and engine searches of the Applications screen.
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/OrphanFinder.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

namespace vuzavo {

using daziru::uninstall::FileSystemHelpers;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::LeftoverFinder;
using daziru::uninstall::OrphanFinder;

AppsServices AppsServices::live() {
    AppsServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    // What would move: a link counts as the link, never as what it leads to, and a file with
    // another name outside it as nothing, since its bytes stay.
    services.measure = [](const std::string& bundle) { return FileSystemHelpers::ownedSize(bundle); };
    services.iconFile = bundleIconFile;
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.findLeftovers = [](const AppsEnvironment& environment, const InstalledApp& app,
                                const std::vector<InstalledApp>& installed) {
        const LeftoverFinder finder{environment.roots, environment.probe, environment.menu};
        return finder.leftovers(app, installed, {.computeSizes = true, .includePackageReceipts = true});
    };
    services.findOrphans = [](const AppsEnvironment& environment, const std::vector<InstalledApp>& installed) {
        const OrphanFinder finder{environment.roots, environment.probe};
        return finder.orphans(installed, true);
    };
    return services;
}
} // namespace vuzavo
