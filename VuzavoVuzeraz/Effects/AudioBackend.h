#pragma once

#include "VuzavoVuzeraz/Effects/SoundEngine.h"

#include <functional>
#include <memory>

namespace vuzavo {

class VoiceAudio;

// The platform's audio behind the shared sound engine and voice player. The executable installs
// the live one before either is first used; without it (tests, tools) there is no output device
// and no clip opens.
struct AudioBackend {
    AudioOutputFactory sound;
    std::function<std::unique_ptr<VoiceAudio>()> voice;
};

void installAudioBackend(AudioBackend backend);
const AudioBackend& audioBackend();

} // namespace vuzavo
