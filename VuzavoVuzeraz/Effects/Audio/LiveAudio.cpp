#include "VuzavoVuzeraz/Effects/Audio/LiveAudio.h"

#include "VuzavoVuzeraz/Effects/Audio/ClipAudio.h"
#include "VuzavoVuzeraz/Effects/Audio/SynthOutput.h"

namespace vuzavo {

AudioBackend liveAudioBackend() { return {makeSynthOutput, makeClipAudio}; }

} // namespace vuzavo
