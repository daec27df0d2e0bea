/*
 * Assembles the parts through which the Protection module reaches the system: the live ones, or
 * one of two fixture sets. make chooses between them from the sandbox settings. Each fixture set
 * reads a facts file under the home and builds one state from it, which the running probe, the
 * quitter and the returned environment share, so they all work on the same set of running
 * browsers. In every variant the privacy settings are filled in first, because later parts are
 * built from them.
 */
#include "VuzavoVuzeraz/Protection/ProtectionEnvironment.h"

#include "VuzavoVuzeraz/Protection/LiveBrowserQuitter.h"
#include "VuzavoVuzeraz/Protection/ProtectionFixtures.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

namespace vuzavo {

using namespace daziru::privacy;

namespace {

// The home's own data folder and the stand-ins of the system's under the fixture's system root.
std::vector<std::string> fixtureIconFolders(const std::string& home, const std::string& systemRoot) {
    return {joinPath(home, ".local/share"), joinPath(systemRoot, "usr/local/share"), joinPath(systemRoot, "usr/share")};
}

} // namespace

// The order decides: the Linux layout wins over a fixture home, and the live parts are used only
// when neither is set. Full Disk Access is read once here, so a later change does not reach an
// environment already made.
ProtectionEnvironment ProtectionEnvironment::make() {
    if (Sandbox::isLinuxLayout()) return linuxLayoutAt(Sandbox::home());
    if (const auto& home = Sandbox::fixtureHome()) return fixtureAt(*home, FullDiskAccess::isGranted());
    return live();
}

ProtectionEnvironment ProtectionEnvironment::live() {
    ProtectionEnvironment environment;
    environment.privacy = PrivacyEnvironment::live();
    environment.running = std::make_shared<LiveRunningApplicationProbe>(environment.privacy);
    environment.access = std::make_shared<LiveAccessProbe>();
    environment.signatures = std::make_shared<LiveCodeSignatureProbe>();
    auto commands = std::make_shared<SystemCommandRunner>();
    environment.commands = commands;
    // The operations keep a reference to the runner; sharing ownership of the pair keeps it valid.
    auto operations = std::make_shared<SystemPrivacyOperations>(*commands, environment.privacy);
    // The deleter frees nothing itself; it only holds both pointers by capture. When the last copy
    // of this pointer goes, the captures go too, so a copy of operations outlives the environment
    // without losing its runner.
    environment.operations =
        std::shared_ptr<const PrivacyOperations>(operations.get(), [operations, commands](auto*) {});
    environment.quitter = std::make_shared<LiveBrowserQuitter>();
    return environment;
}

ProtectionEnvironment ProtectionEnvironment::linuxLayoutAt(const std::string& home) {
    ProtectionEnvironment environment;
    environment.privacy = PrivacyEnvironment::live();
    // Machine-wide autostart entries and systemd user units are read under the fixture's own
    // stand-in for "/", never the machine's.
    environment.privacy.systemRoot = joinPath(joinPath(home, ".daziru-fixture"), "system");
    auto facts = std::make_shared<const ProtectionFixtureFacts>(
        ProtectionFixtureFacts::read(joinPath(joinPath(home, ".daziru-fixture"), ProtectionFixtureFacts::fileName)));
    // The facts stay constant; what changes during the run goes into this state, which starts with
    // their running browsers. Being a set, it drops repeated identifiers.
    auto state =
        std::make_shared<ProtectionFixtureState>(std::set<std::string>(facts->running.begin(), facts->running.end()));
    // Only the running probe, the command runner and the quitter are fixture parts in this layout;
    // access and signatures use the live probes.
    environment.running = std::make_shared<FixtureRunningProbe>(state);
    environment.access = std::make_shared<LiveAccessProbe>();
    environment.signatures = std::make_shared<LiveCodeSignatureProbe>();
    auto commands = std::make_shared<LinuxLayoutCommandRunner>(facts);
    environment.commands = commands;
    // The live operations are used here, but over the fixture's command runner, so the commands
    // they run through it do not go to SystemCommandRunner.
    auto operations = std::make_shared<SystemPrivacyOperations>(*commands, environment.privacy);
    environment.operations =
        std::shared_ptr<const PrivacyOperations>(operations.get(), [operations, commands](auto*) {});
    environment.quitter = std::make_shared<FixtureBrowserQuitter>(state);
    environment.fixture = state;
    environment.iconFolders = fixtureIconFolders(home, environment.privacy.systemRoot);
    return environment;
}

ProtectionEnvironment ProtectionEnvironment::fixtureAt(const std::string& home, bool fullDiskAccess) {
    ProtectionEnvironment environment;
    std::string fixtureFolder = joinPath(home, ".daziru-fixture");
    std::string systemRoot = joinPath(fixtureFolder, "system");
    // Unlike the Linux layout, this starts from a default PrivacyEnvironment and not from the live
    // one, so a field not set here keeps its default and takes nothing from the machine.
    environment.privacy.home = home;
    environment.privacy.systemRoot = systemRoot;
    environment.privacy.userTemporaryDirectory = joinPath(systemRoot, "private/var/folders/od/fixture/T");
    environment.privacy.scratchDirectory = joinPath(fixtureFolder, "privacy-scratch");
    // Fixed, not read from the process, so it is the same whoever runs the fixture.
    environment.privacy.userID = 501;

    auto facts = std::make_shared<const ProtectionFixtureFacts>(
        ProtectionFixtureFacts::read(joinPath(fixtureFolder, ProtectionFixtureFacts::fileName)));
    auto state =
        std::make_shared<ProtectionFixtureState>(std::set<std::string>(facts->running.begin(), facts->running.end()));
    std::vector<std::string> denied;
    // Stands in for macOS refusing these folders without the permission. For the home "/h" the
    // first entry is "/h/Library/Safari"; with access granted the list stays empty and denies
    // nothing.
    if (!fullDiskAccess) {
        for (const char* relative : {"Library/Safari", "Library/Containers/com.apple.Safari",
                                     "Library/Application Support/com.apple.sharedfilelist"}) {
            denied.push_back(home + "/" + relative);
        }
    }
    environment.running = std::make_shared<FixtureRunningProbe>(state);
    environment.access = std::make_shared<FixtureAccessProbe>(std::move(denied));
    environment.signatures = std::make_shared<FixtureSignatureProbe>(home, facts);
    environment.commands = std::make_shared<FixtureCommandRunner>(facts);
    // Takes the shared state as well as the settings, so it must come after both are complete.
    environment.operations = std::make_shared<ProtectionFixtureOperations>(state, environment.privacy);
    environment.quitter = std::make_shared<FixtureBrowserQuitter>(state);
    environment.fixture = state;
    environment.iconFolders = fixtureIconFolders(home, systemRoot);
    return environment;
}

} // namespace vuzavo
