/*
 * Picks a recorded clip for a named group, plays it through the audio backend and meters its
 * loudness while it sounds. The constructor sorts the clip folder into groups once; each later
 * request goes through attempt(), which chooses a clip, stops the current one, starts the new one
 * and hands it to watch(). A generation number, raised at every start and stop, tells a metering
 * task whether its clip is still the current one. The speaking flag and the shared meter are set
 * on start and cleared by stop() or when the current clip ends.
 */
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/AudioBackend.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace vuzavo {

namespace fs = std::filesystem;
using daziru::platform::logLine;

namespace {

constexpr double meterInterval = 0.033;
constexpr const char* clipExtension = ".wav";

// A volume is a gain from 0 to 1; anything else (a typo, a huge or negative number, NaN) would
// reach the clips and, times 0.45, the synthesiser's mixer, so it counts as absent.
float volumeFromEnvironment() {
    // The whole text must parse: "0.5" gives 0.5, while "0.5x", "+0.5" and " 0.5" give 1, because
    // from_chars takes neither a plus sign nor leading blanks.
    auto text = daziru::platform::envValue("DAZIRU_VOICE_VOLUME");
    if (!text) return 1.0f;
    float value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value)) return 1.0f;
    if (value < 0 || value > 1) return 1.0f;
    return value;
}

std::string stem(const std::string& path) { return fs::path(path).stem().string(); }

} // namespace

// The player is built at the first call and never deleted. That call must come after the
// QCoreApplication exists, since an empty clip folder would leave the player without clips for the
// whole run.
VoicePlayer& VoicePlayer::shared() {
    const auto& open = audioBackend().voice;
    static auto* player = new VoicePlayer(daziru::platform::standardDefaults(), Scheduler::main(),
                                          SoundEngine::shared(), open ? open() : nullptr, defaultClipFolder());
    return *player;
}

// The clips lie in share/VuzavoVuzeraz/Voice beside the program's bin folder, as installed; the
// build tree keeps the same layout one level above the program.
std::string VoicePlayer::defaultClipFolder() {
    // Without an application object there is no program path to start from. With one, a program in
    // /opt/app/bin reads /opt/app/share/VuzavoVuzeraz/Voice.
    if (!QCoreApplication::instance()) return {};
    return (fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "share" / "VuzavoVuzeraz" /
            "Voice")
        .lexically_normal()
        .string();
}

VoicePlayer::VoicePlayer(daziru::platform::UserDefaults& defaults, Scheduler& scheduler, SoundEngine& sound,
                         std::unique_ptr<VoiceAudio> audio, const std::string& clipFolder)
    : defaults_(defaults), sound_(sound), audio_(std::move(audio)), tasks_(scheduler), random_(std::random_device{}()) {
    bool forcedMute = daziru::platform::envValue("DAZIRU_MUTE").has_value();
    muted_ = defaults_.boolValue("voiceMuted").value_or(false) || forcedMute;
    volume_ = volumeFromEnvironment();

    std::size_t entries = 0;
    std::error_code error;
    if (!clipFolder.empty()) {
        // A folder that cannot be read sets the error code instead of throwing, so the library
        // just stays empty.
        for (fs::directory_iterator it(clipFolder, error), end; !error && it != end; it.increment(error)) {
            ++entries;
            const fs::path& path = it->path();
            if (path.extension() != clipExtension) continue;
            std::string name = path.stem().string();
            // The last underscore ends the group name, so "scan_low_2.wav" belongs to "scan_low";
            // a name without an underscore joins no group.
            auto cut = name.rfind('_');
            if (cut == std::string::npos) continue;
            clips_[name.substr(0, cut)].push_back(path.string());
        }
    }
    logLine("voice", std::to_string(entries) + " clips in " + std::to_string(clips_.size()) + " groups" +
                         (muted_ ? " (muted)" : ""));
}

VoicePlayer::~VoicePlayer() = default;

bool VoicePlayer::isPlaying() const { return player_ && player_->isPlaying(); }

std::optional<double> VoicePlayer::play(const std::string& group, const std::string& trigger, bool interrupt,
                                        std::optional<int> prefer) {
    Outcome outcome = attempt(group, interrupt, prefer);
    logLine("voice", trigger + " -> " + outcome.said);
    return outcome.duration;
}

VoicePlayer::Outcome VoicePlayer::attempt(const std::string& group, bool interrupt, std::optional<int> prefer) {
    auto found = clips_.find(group);
    if (found == clips_.end() || found->second.empty()) {
        return {std::nullopt, "no clip in group " + group};
    }
    if (isPlaying() && !interrupt) {
        return {std::nullopt, "skipped, still speaking"};
    }
    const auto& all = found->second;
    std::string chosen;
    // A preferred number with no matching clip falls through to the random choice. A match is
    // taken even if it was also the last clip played.
    if (prefer) {
        std::string wanted = group + "_" + std::to_string(*prefer);
        auto match =
            std::find_if(all.begin(), all.end(), [&](const std::string& clip) { return stem(clip) == wanted; });
        if (match != all.end()) chosen = *match;
    }
    if (chosen.empty()) {
        std::vector<std::string> candidates;
        auto last = lastClip_.find(group);
        for (const auto& clip : all) {
            if (last == lastClip_.end() || clip != last->second) candidates.push_back(clip);
        }
        // Leaving out the last clip avoids an immediate repeat: of three clips, two remain to draw
        // from. A group with a single clip leaves none, so that clip is used again.
        const auto& pool = candidates.empty() ? all : candidates;
        chosen = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random_)];
    }
    // Remembered before the mute check, so muted requests rotate through the clips as well.
    lastClip_[group] = chosen;

    std::string file(daziru::platform::lastPathComponent(chosen));
    if (muted_) {
        return {std::nullopt, file + " (muted, not played)"};
    }
    // The old clip ends before the new one opens, so if opening or starting fails, nothing is left
    // playing.
    stop();
    std::shared_ptr<VoiceClip> clip = audio_ ? audio_->open(chosen) : nullptr;
    if (!clip) {
        return {std::nullopt, file + " could not be opened"};
    }
    clip->setVolume(volume_);
    if (!clip->start()) {
        return {std::nullopt, file + " did not start"};
    }
    player_ = clip;
    setSpeaking(true);
    // Raised before watch() takes it, so tasks of earlier clips no longer match.
    ++generation_;
    watch(clip, generation_);
    return {clip->duration(), file};
}

void VoicePlayer::stop() {
    if (player_) player_->stop();
    player_.reset();
    ++generation_;
    setSpeaking(false);
    VoiceMeter::shared().level = 0;
}

void VoicePlayer::toggleMute() {
    muted_ = !muted_;
    defaults_.setBool("voiceMuted", muted_);
    emit mutedChanged(muted_);
    // Runs after the signal, so a slot connected directly still finds the clip playing.
    if (muted_) stop();
    sound_.setMuted(muted_, volume_);
}

double VoicePlayer::longestDuration(const std::string& group) {
    double longest = 0;
    auto found = clips_.find(group);
    if (found == clips_.end() || !audio_) return 0;
    for (const auto& path : found->second) {
        if (auto clip = audio_->open(path)) longest = std::max(longest, clip->duration());
    }
    return longest;
}

void VoicePlayer::setSpeaking(bool speaking) {
    if (speaking == speaking_) return;
    speaking_ = speaking;
    emit speakingChanged(speaking_);
}

// Meters the clip about 30 times a second until it ends or a later clip or stop takes over.
void VoicePlayer::watch(std::shared_ptr<VoiceClip> clip, unsigned long generation) {
    // The first step runs at once, so the meter has a level before the first interval passes.
    if (!watchStep(clip, generation)) return;
    tasks_.every(meterInterval, [this, clip, generation] { return watchStep(clip, generation); });
}

bool VoicePlayer::watchStep(const std::shared_ptr<VoiceClip>& clip, unsigned long generation) {
    if (clip->isPlaying() && generation == generation_) {
        clip->updateMeters();
        // Decibels become an amplitude, scaled by 3.4 and limited to 1: -20 dB gives 0.1 and so
        // 0.34, while -6 dB gives about 1.7 and so 1.
        double level = std::pow(10.0, clip->averagePower(0) / 20.0) * 3.4;
        // Written as a negation so that NaN also becomes 0.
        if (!(level > 0)) level = 0;
        if (level > 1) level = 1;
        VoiceMeter::shared().level = level;
        return true;
    }
    // A task whose clip was replaced must not clear the flag and the level, which now belong to
    // the newer clip.
    if (generation == generation_) {
        setSpeaking(false);
        VoiceMeter::shared().level = 0;
    }
    return false;
}

} // namespace vuzavo
