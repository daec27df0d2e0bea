#pragma once

#include "VuzavoVuzeraz/Effects/AudioBackend.h"

namespace vuzavo {

// The audio of the running application: the synthesiser and the clips through Qt Multimedia on the
// default output device.
AudioBackend liveAudioBackend();

// Names the application's sound in the desktop's mixers after it, with its icon, in place of Qt's
// "QtPulseAudio:<pid>": PulseAudio's client library (PipeWire's too) reads the properties from
// the environment when it connects. Call before the first sound, before threads start.
void nameAudioStreams();

} // namespace vuzavo
