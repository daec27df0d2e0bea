// DrivesServices and DrivesEnvironment: the live effects of the Drives screen and the choice of
// its drives.
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Drives/DrivesHooks.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/LiveDrivesService.h"
#include "VuzavoVuzeraz/Drives/PreviewDrivesService.h"
#include "VuzavoVuzeraz/Drives/VolumeWatcher.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

namespace vuzavo {

DrivesServices DrivesServices::live() {
    DrivesServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt) {
        VoicePlayer::shared().play(group, trigger, interrupt);
    };
    services.tick = [] { SoundEngine::shared().tick(); };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.finishFeedback = [] { Haptics::finish(); };
    services.reducedMotion = [] { return Motion::reduced(); };
    services.watchVolumes = [](std::function<void()> changed) -> std::shared_ptr<void> {
        return std::make_shared<VolumeWatcher>(std::move(changed));
    };
    return services;
}

DrivesEnvironment DrivesEnvironment::make(const DrivesHooks& hooks) {
    DrivesEnvironment environment;
    environment.demo = hooks.demo;
    const bool fake = hooks.fake;
    const bool real = hooks.real;
    const bool scripted = hooks.scripted();
    bool fixture = Sandbox::isFixture();
    if (real && fixture) {
        environment.realDemo = true;
        environment.service = LiveDrivesService::make({.markedImagesOnly = true, .now = {}});
    } else if (environment.demo || fake) {
        // A home laid out as a Linux one gets drives named as a Linux PC names them.
        const auto set = Sandbox::isLinuxLayout() ? DriveSampleSet::linuxPC : DriveSampleSet::macOS;
        environment.service = std::make_shared<PreviewDrivesService>(environment.demo, PreviewDrivesService::Sleep{},
                                                                     std::function<double()>{}, set);
        environment.watchesMachine = false;
    } else {
        if (real) Sandbox::allowsTestHook("DAZIRU_DRIVES_REAL");
        // Under a fixture home the live drives may only act on test images.
        environment.service = LiveDrivesService::make({.markedImagesOnly = fixture, .now = {}});
    }
    environment.defaults = &daziru::platform::standardDefaults();
    // A scripted run keeps its results in memory unless it has a fixture home.
    environment.storesResults = fixture || !scripted;
    return environment;
}

} // namespace vuzavo
