/*
 * Runs a VoicePlayer over a temporary clip folder and checks which clip it picks, what it logs and
 * when it falls silent. Each test builds a Voice, whose constructor writes the named files and
 * then makes the player with a FakeAudio in place of real sound. Tests set durations and failures
 * on the fake by file name, call play, and move time with the scheduler. Results come back through
 * return values, the captured log and the fake's record of opened files.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/FakeVoice.h"

#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using daziru::platform::EnvironmentOverride;
using daziru::platform::LogCapture;
using vuzavo::test::FakeAudio;

namespace {

// A player over a clip folder holding the given files, with fake audio on a test clock.
struct Voice {
    // The files are written before the player is made, because its constructor already scans the
    // folder and logs the start line with the counts.
    explicit Voice(std::vector<std::string> files, std::map<std::string, std::string> variables = {})
        : env(std::move(variables)) {
        for (const auto& file : files) folder.writeFile("Voice/" + file);
        auto fake = std::make_unique<FakeAudio>(scheduler);
        // Taken before the fake moves into the player, which owns it from then on; the pointer
        // holds only as long as the player does.
        audio = fake.get();
        player =
            std::make_unique<VoicePlayer>(defaults, scheduler, sound, std::move(fake), (folder / "Voice").string());
    }
    std::vector<std::string> voiceLines() const { return log.linesStartingWith("voice: "); }

    // The order of these members matters. The environment is set before the player reads it, and
    // the log captures before the start line is written. The player comes last, so it is destroyed
    // first, while the defaults, scheduler and sound handed to it still exist.
    EnvironmentOverride env;
    LogCapture log;
    daziru::test::TempDir folder;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    FakeAudio* audio = nullptr;
    std::unique_ptr<VoicePlayer> player;
};

} // namespace

TEST(VoicePlayer, GroupsClipsByTheNameUpToItsLastUnderscore) {
    {
        // Only the two scan files and trash_empty_1.wav end up in groups. A name without an
        // underscore, another extension and even an upper-case .WAV are left out, yet still count
        // towards the 7.
        Voice voice({"scan_2.wav", "scan_10.wav", "trash_empty_1.wav", "boot.wav", "notes.txt", "found_1.WAV", "idle_1.m4a"});
        EXPECT_EQ(voice.player->clips().size(), 2u);
        EXPECT_EQ(voice.player->clips().at("scan").size(), 2u);
        EXPECT_EQ(voice.player->clips().at("trash_empty").size(), 1u);
        // Every entry of the folder counts in the start line.
        EXPECT_EQ(voice.voiceLines(), std::vector<std::string>{"voice: 7 clips in 2 groups"});
    }
    const std::vector<std::string> folder = {"scan_2.wav", "scan_10.wav", "trash_empty_1.wav", "boot.wav", "notes.txt"};
    EXPECT_EQ(Voice(folder).voiceLines(), std::vector<std::string>{"voice: 5 clips in 2 groups"});
    EXPECT_EQ(Voice(folder, {{"DAZIRU_MUTE", ""}}).voiceLines(),
              std::vector<std::string>{"voice: 5 clips in 2 groups (muted)"});

    // A folder that is gone must give an empty player, not an error, and null audio is accepted.
    // The first player has logged its own start line into the same capture, so only the last line
    // is compared.
    Voice missing({});
    std::filesystem::remove_all(missing.folder / "Voice");
    VoicePlayer empty(missing.defaults, missing.scheduler, missing.sound, nullptr, (missing.folder / "Voice").string());
    EXPECT_EQ(missing.log.lines().back(), "voice: 0 clips in 0 groups");
}

TEST(VoicePlayer, PlaysAndLogsEveryOutcome) {
    Voice voice({"scan_1.wav", "denied_1.wav", "broken_1.wav", "stuck_1.wav"});
    voice.audio->durations["scan_1.wav"] = 2.5;
    voice.audio->unopenable.insert("broken_1.wav");
    voice.audio->unstartable.insert("stuck_1.wav");
    // Drops the start line, so the list compared at the end holds only what the play calls write.
    voice.log.clear();

    EXPECT_EQ(voice.player->play("nothing", "scan finished"), std::nullopt);
    // A clip that starts returns its duration, here the 2.5 set on the fake; the other outcomes
    // return nullopt.
    EXPECT_EQ(voice.player->play("scan", "scan started"), 2.5);
    EXPECT_TRUE(voice.player->isSpeaking());
    EXPECT_TRUE(voice.player->isPlaying());
    EXPECT_EQ(voice.player->play("denied", "folder not readable"), std::nullopt);
    EXPECT_TRUE(voice.player->isPlaying()); // a skipped or missing line leaves the clip alone
    // With true as the third argument the running clip is stopped before the new one is opened, so
    // a file that cannot be opened leaves silence behind.
    EXPECT_EQ(voice.player->play("broken", "oops", true), std::nullopt);
    EXPECT_FALSE(voice.player->isSpeaking()); // the interrupted clip stopped even so
    EXPECT_EQ(voice.player->play("stuck", "again", true), std::nullopt);
    EXPECT_EQ(voice.voiceLines(), (std::vector<std::string>{
                                      "voice: scan finished -> no clip in group nothing",
                                      "voice: scan started -> scan_1.wav",
                                      "voice: folder not readable -> skipped, still speaking",
                                      "voice: oops -> broken_1.wav could not be opened",
                                      "voice: again -> stuck_1.wav did not start",
                                  }));
}

TEST(VoicePlayer, MetersTheClipUntilItEndsByItself) {
    // VoiceMeter::shared() is one object for the whole program, so the level must be back at 0
    // once the clip is over.
    Voice voice({"scan_1.wav", "found_1.wav"});
    voice.audio->durations["scan_1.wav"] = 0.5;
    voice.player->play("scan", "scan started");
    voice.scheduler.advance(0.1);
    EXPECT_NEAR(VoiceMeter::shared().level, 0.34, 0.001);
    EXPECT_TRUE(voice.player->isSpeaking());
    // 0.1 + 0.5 = 0.6 s passes the end of the 0.5 s clip. The player notices this on the
    // scheduler, without a further call to it.
    voice.scheduler.advance(0.5);
    EXPECT_FALSE(voice.player->isSpeaking());
    EXPECT_EQ(VoiceMeter::shared().level, 0);
    // A timer left running here would go on metering a clip that has ended.
    EXPECT_EQ(voice.scheduler.pendingTimers(), 0u);

    // A clip replaced by another leaves the speaking state to the new one.
    voice.player->play("scan", "one");
    // scan_1.wav would have ended at 0.5 s, and that must not clear the state of its successor. No
    // duration is set for found_1.wav, so the fake's own applies; the checks need it to speak at
    // 0.6 s and be over by 1.1 s.
    voice.player->play("found", "two", true);
    voice.scheduler.advance(0.6);
    EXPECT_TRUE(voice.player->isSpeaking());
    voice.scheduler.advance(0.5);
    EXPECT_FALSE(voice.player->isSpeaking());
}

TEST(VoicePlayer, NeverRepeatsAClipTwiceInARowUnlessAlone) {
    Voice voice({"one_1.wav", "two_1.wav", "two_2.wav", "three_1.wav", "three_2.wav", "three_3.wav"});
    // Plays with interruption, as a request made while a clip is speaking would otherwise be
    // skipped and open nothing.
    auto sequence = [&](const std::string& group, int count) {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            voice.player->play(group, "t", true);
            files.push_back(voice.audio->opened.back());
        }
        return files;
    };
    EXPECT_EQ(sequence("one", 3), std::vector<std::string>(3, "one_1.wav"));
    auto two = sequence("two", 6);
    // With two clips, ruling out the last one leaves a single choice, so they alternate strictly.
    for (std::size_t i = 1; i < two.size(); ++i) EXPECT_NE(two[i], two[i - 1]);
    auto three = sequence("three", 30);
    for (std::size_t i = 1; i < three.size(); ++i) EXPECT_NE(three[i], three[i - 1]);
    // Alternating between two clips would also pass the check above; the set shows that the third
    // is reached too.
    EXPECT_EQ(std::set<std::string>(three.begin(), three.end()).size(), 3u);

    // A preferred clip is taken even when it played last; a missing number falls back.
    voice.player->play("three", "t", true, 2);
    // Played twice in a row, so the second request asks for the very clip that was last.
    voice.player->play("three", "t", true, 2);
    EXPECT_EQ(voice.audio->opened.back(), "three_2.wav");
    // No clip has the number 7, so the usual pick applies, and that one avoids three_2.wav as the
    // last played.
    voice.player->play("three", "t", true, 7);
    EXPECT_NE(voice.audio->opened.back(), "three_2.wav");
}

TEST(VoicePlayer, WhileMutedTheRotationGoesOnAndNothingPlays) {
    Voice voice({"two_1.wav", "two_2.wav"}, {{"DAZIRU_MUTE", ""}});
    EXPECT_TRUE(voice.player->isMuted());
    EXPECT_EQ(voice.voiceLines().front(), "voice: 2 clips in 1 groups (muted)");
    voice.log.clear();
    // A muted play still picks a clip and logs it, which moves the rotation on, but returns
    // nullopt and never opens the audio.
    EXPECT_EQ(voice.player->play("two", "a"), std::nullopt);
    EXPECT_EQ(voice.player->play("two", "b"), std::nullopt);
    auto lines = voice.voiceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" (muted, not played)"));
    // The reasons "a" and "b" differ, so whole lines would differ even for the same clip. In
    // "voice: a -> two_1.wav" position 10 is the ">", which leaves only the file name and the
    // suffix to compare.
    EXPECT_NE(lines[0].substr(10), lines[1].substr(10)); // the two clips alternate
    EXPECT_TRUE(voice.audio->opened.empty());
}

TEST(VoicePlayer, ToggleMuteStoresStopsAndFollowsTheSound) {
    Voice voice({"scan_1.wav"}, {{"DAZIRU_VOICE_VOLUME", "0.5"}});
    EXPECT_FLOAT_EQ(voice.player->volume(), 0.5f);
    voice.player->play("scan", "s");
    int mutedSignals = 0;
    // Connected before the first toggle, so the two toggles below must give exactly two signals.
    QObject::connect(voice.player.get(), &VoicePlayer::mutedChanged, [&](bool) { ++mutedSignals; });
    voice.player->toggleMute();
    EXPECT_TRUE(voice.player->isMuted());
    EXPECT_FALSE(voice.player->isPlaying());
    EXPECT_EQ(voice.defaults.boolValue("voiceMuted"), true);
    // Cleared between the toggles, so the comparison below sees only what unmuting writes.
    voice.log.clear();
    voice.player->toggleMute();
    EXPECT_EQ(voice.defaults.boolValue("voiceMuted"), false);
    EXPECT_EQ(voice.log.lines(), std::vector<std::string>{"sound: no output device"}); // unmuted the sound
    EXPECT_EQ(mutedSignals, 2);

    // The stored choice is read back; a forced mute only decides the start.
    VoicePlayer again(voice.defaults, voice.scheduler, voice.sound, nullptr, {});
    EXPECT_FALSE(again.isMuted());
    voice.defaults.setBool("voiceMuted", true);
    VoicePlayer stored(voice.defaults, voice.scheduler, voice.sound, nullptr, {});
    EXPECT_TRUE(stored.isMuted());
}

TEST(VoicePlayer, VolumeIsANumberFromZeroToOneOrElseOne) {
    // Out of range or not a number counts as absent: it would reach the clips and the mixer.
    const std::pair<const char*, float> cases[] = {
        {"0", 0.0f},     {"0.5", 0.5f},  {"1", 1.0f},   {"2", 1.0f},    {"-1", 1.0f},  {"nan", 1.0f},
        {"inf", 1.0f},   {"1e308", 1.0f}, {"-0.01", 1.0f}, {"loud", 1.0f}, {"", 1.0f},   {"0.5x", 1.0f},
    };
    // A bad value is replaced, not clamped: "-1" gives 1, where clamping would give 0. The whole
    // text must be a number, so "0.5x" does not pass as 0.5.
    for (const auto& [text, volume] : cases) {
        Voice voice({"scan_1.wav"}, {{"DAZIRU_VOICE_VOLUME", text}});
        EXPECT_FLOAT_EQ(voice.player->volume(), volume) << text;
        // The fake learns the volume only when a clip is played, so this call is needed before
        // lastVolume is read.
        voice.player->play("scan", "s");
        EXPECT_FLOAT_EQ(voice.audio->lastVolume, volume) << text; // what the clip is played at
    }
}

TEST(VoicePlayer, LongestDurationOpensEveryClipOfTheGroup) {
    Voice voice({"cleaning_1.wav", "cleaning_2.wav", "cleaning_3.wav"});
    // The third clip has no duration and cannot be opened. It must be passed over without spoiling
    // the result, which is the larger of 1.5 and 2.75. An unknown group gives 0.
    voice.audio->durations = {{"cleaning_1.wav", 1.5}, {"cleaning_2.wav", 2.75}};
    voice.audio->unopenable.insert("cleaning_3.wav");
    EXPECT_DOUBLE_EQ(voice.player->longestDuration("cleaning"), 2.75);
    EXPECT_DOUBLE_EQ(voice.player->longestDuration("missing"), 0);
}
