#pragma once

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

class SoundEngine;

// One opened voice clip, as the audio backend plays it.
class VoiceClip {
public:
    virtual ~VoiceClip() = default;
    virtual void setVolume(float volume) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual double duration() const = 0;
    virtual void updateMeters() = 0;
    // Average power of a channel in decibels.
    virtual float averagePower(int channel) const = 0;
};

// Opens clip files; none when a file cannot be opened (or nothing can decode it).
class VoiceAudio {
public:
    virtual ~VoiceAudio() = default;
    virtual std::unique_ptr<VoiceClip> open(const std::string& path) = 0;
};

// The loudness of the playing clip, 0 to 1; readers poll it once per frame. Main thread only.
struct VoiceMeter {
    static VoiceMeter& shared() {
        static VoiceMeter meter;
        return meter;
    }
    double level = 0;
};

// Speaks short recorded status clips, chosen from named groups of "wav" files ("scan_2.wav"
// belongs to the group "scan"), and logs one "voice: <trigger> -> ..." line for every request.
// Used on the main thread.
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    static VoicePlayer& shared();
    // The folder the shared player reads its clips from.
    static std::string defaultClipFolder();

    // Reads the clip library from `clipFolder`, the mute state from "voiceMuted" (or DAZIRU_MUTE)
    // and the volume from DAZIRU_VOICE_VOLUME (a number from 0 to 1, else 1). `audio` may be null: no clip can then be
    // opened.
    VoicePlayer(daziru::platform::UserDefaults& defaults, Scheduler& scheduler, SoundEngine& sound,
                std::unique_ptr<VoiceAudio> audio, const std::string& clipFolder);
    ~VoicePlayer() override;

    // Plays one clip of the group and returns its duration, or none when nothing started (the
    // group has no clip, a clip plays and `interrupt` is false, muted, or the clip fails).
    std::optional<double> play(const std::string& group, const std::string& trigger, bool interrupt = false,
                               std::optional<int> prefer = std::nullopt);

    // What one request came to: the clip's duration when one started, and what play() logs after
    // "voice: <trigger> -> " (the clip's file name, or why none plays).
    struct Outcome {
        std::optional<double> duration;
        std::string said;
    };
    // play() without its log line, for a caller that logs on its own terms.
    Outcome attempt(const std::string& group, bool interrupt = false, std::optional<int> prefer = std::nullopt);
    void stop();
    void toggleMute();
    // The longest clip of the group in seconds; 0 when none opens.
    double longestDuration(const std::string& group);

    bool isSpeaking() const { return speaking_; }
    bool isMuted() const { return muted_; }
    float volume() const { return volume_; }
    // A clip is loaded and playing.
    bool isPlaying() const;
    const std::map<std::string, std::vector<std::string>>& clips() const { return clips_; }

signals:
    void speakingChanged(bool speaking);
    void mutedChanged(bool muted);

private:
    void setSpeaking(bool speaking);
    void watch(std::shared_ptr<VoiceClip> clip, unsigned long generation);
    bool watchStep(const std::shared_ptr<VoiceClip>& clip, unsigned long generation);

    daziru::platform::UserDefaults& defaults_;
    SoundEngine& sound_;
    std::unique_ptr<VoiceAudio> audio_;
    TaskScope tasks_;
    bool speaking_ = false;
    bool muted_ = false;
    float volume_ = 1.0f;
    std::map<std::string, std::vector<std::string>> clips_; // group to clip paths, listing order
    std::map<std::string, std::string> lastClip_;
    std::shared_ptr<VoiceClip> player_;
    unsigned long generation_ = 0;
    std::mt19937 random_;
};

} // namespace vuzavo
