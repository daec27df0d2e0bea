#include "VuzavoVuzeraz/Effects/Audio/LiveAudio.h"

#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Effects/Audio/ClipAudio.h"
#include "VuzavoVuzeraz/Effects/Audio/SynthOutput.h"

namespace vuzavo {

AudioBackend liveAudioBackend() { return {makeSynthOutput, makeClipAudio}; }

void nameAudioStreams() {
    // Qt 6.4's PulseAudio backend names its client "QtPulseAudio:<pid>" itself, so only the
    // overriding list replaces that name (PULSE_PROP would merge under it).
    daziru::platform::setProcessEnvIfUnset(
        "PULSE_PROP_OVERRIDE",
        "application.name='VuzavoVuzeraz' application.icon_name='VuzavoVuzeraz' application.id='VuzavoVuzeraz'");
}

} // namespace vuzavo
