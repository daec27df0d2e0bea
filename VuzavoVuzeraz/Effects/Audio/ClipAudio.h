#pragma once

#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

#include <memory>

namespace vuzavo {

// Opens voice clips as WAV files decoded into memory and plays each through its own Qt Multimedia
// sink on the default output, on the audio thread. A file that is missing, truncated or not a WAV
// file does not open; without an output device a clip opens but does not start.
std::unique_ptr<VoiceAudio> makeClipAudio();

} // namespace vuzavo
