#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Audio/ClipAudio.h"
#include "VuzavoVuzeraz/Effects/Audio/LiveAudio.h"
#include "VuzavoVuzeraz/Effects/Audio/SynthOutput.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/WavBytes.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <regex>

using namespace vuzavo;
using daziru::platform::LogCapture;

// The live audio on whatever this machine has: with an output device the sounds and clips play,
// without one the sound engine says so and every clip that decodes is tried and reported.
TEST(LiveAudio, ClipsDecodeOrAreReportedAndTheSynthFindsItsDevice) {
    daziru::test::TempDir folder;
    const std::string good = test::wavBytes(1, 1, 22050, 16, test::pcm16(std::vector<int>(2205, 1000)));
    folder.writeFile("Voice/line_1.wav", good);
    folder.writeFile("Voice/line_2.wav", good.substr(0, good.size() - 100)); // truncated
    folder.writeFile("Voice/line_3.wav", "RIFF, but not really");

    auto audio = makeClipAudio();
    auto clip = audio->open((folder / "Voice/line_1.wav").string());
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->duration(), 0.1);
    EXPECT_FALSE(audio->open((folder / "Voice/line_2.wav").string()));
    EXPECT_FALSE(audio->open((folder / "Voice/missing.wav").string()));
    // A clip opened once stays decoded: the idle line, tried again every few seconds without a
    // device, is not read anew each time.
    folder.writeFile("Voice/line_1.wav", "RIFF, but not really");
    EXPECT_TRUE(audio->open((folder / "Voice/line_1.wav").string()));
    folder.writeFile("Voice/line_1.wav", good);

    const bool device = !QMediaDevices::defaultAudioOutput().isNull();
    LogCapture log;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound(scheduler, makeSynthOutput);
    VoicePlayer voice(defaults, scheduler, sound, makeClipAudio(), (folder / "Voice").string());
    voice.play("line", "broken", true, 2);
    voice.play("line", "garbled", true, 3);
    auto duration = voice.play("line", "fine", true, 1);
    sound.setMuted(false, 0.0f);
    sound.setMuted(true, 0.0f);
    voice.stop();

    auto lines = log.lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "voice: broken -> line_2.wav could not be opened");
    EXPECT_EQ(lines[2], "voice: garbled -> line_3.wav could not be opened");
    if (device) {
        EXPECT_EQ(duration, 0.1);
        EXPECT_EQ(lines[3], "voice: fine -> line_1.wav");
        EXPECT_EQ(lines[4], "sound: engine running");
    } else {
        EXPECT_EQ(duration, std::nullopt);
        EXPECT_EQ(lines[3], "voice: fine -> line_1.wav did not start");
        EXPECT_EQ(lines[4], "sound: no output device");
    }
}

// Mixers show the stream under the application's name and icon, not "QtPulseAudio:<pid>"; a value
// the user set stays.
TEST(LiveAudio, TheStreamCarriesTheApplicationsNameAndIconForTheMixers) {
    {
        daziru::platform::EnvironmentOverride environment({});
        nameAudioStreams();
        EXPECT_EQ(daziru::platform::envValue("PULSE_PROP_OVERRIDE"),
                  "application.name='VuzavoVuzeraz' application.icon_name='VuzavoVuzeraz' application.id='VuzavoVuzeraz'");
    }
    daziru::platform::EnvironmentOverride environment(
        std::map<std::string, std::string>{{"PULSE_PROP_OVERRIDE", "application.name='Mine'"}});
    nameAudioStreams();
    EXPECT_EQ(daziru::platform::envValue("PULSE_PROP_OVERRIDE"), "application.name='Mine'");
}
