// ContactsServices: the live effects of the Contacts screen.
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

namespace vuzavo {

// Fills every effect with a small function that looks up its player or setting only when called,
// so building the value plays nothing. The scheduler is a plain pointer to the main one, which the
// services do not own.
ContactsServices ContactsServices::live() {
    ContactsServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.tick = [] { SoundEngine::shared().tick(); };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.finishFeedback = [] { Haptics::finish(); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.reducedMotion = [] { return Motion::reduced(); };
    // A function instead of a stored time, so each run's backup gets the time current when it
    // starts.
    services.now = [] { return std::chrono::system_clock::now(); };
    return services;
}

} // namespace vuzavo
