/*
 * Replaces sound output with clips that exist only as times on a Scheduler, so voice tests can
 * step through playback without waiting. A test fills the name-keyed tables of FakeAudio before
 * the code under test opens a clip, then reads back the names opened and the last volume set. Each
 * clip keeps a reference to the scheduler and a pointer into its FakeAudio, so both must outlive
 * it.
 */
#pragma once

#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vuzavo::test {

// A clip that plays for its duration on the scheduler's clock.
class FakeClip : public VoiceClip {
public:
    FakeClip(Scheduler& scheduler, double duration, bool startFails, float* volumeSeen = nullptr)
        : scheduler_(scheduler), duration_(duration), startFails_(startFails), volumeSeen_(volumeSeen) {}
    // A clip built without a volume pointer ignores the volume.
    void setVolume(float volume) override {
        if (volumeSeen_) *volumeSeen_ = volume;
    }
    // A failed start leaves started_ false, so the clip does not count as playing. A start after
    // stop does not clear stopped_ either.
    bool start() override {
        if (startFails_) return false;
        startedAt_ = scheduler_.now();
        started_ = true;
        return true;
    }
    void stop() override { stopped_ = true; }
    // The end is exclusive: a one-second clip started at 10 plays at 10.99 and is over at 11.
    bool isPlaying() const override { return started_ && !stopped_ && scheduler_.now() < startedAt_ + duration_; }
    double duration() const override { return duration_; }
    void updateMeters() override {}
    float averagePower(int) const override { return -20; } // level 0.34

private:
    Scheduler& scheduler_;
    double duration_;
    bool startFails_;
    float* volumeSeen_;
    double startedAt_ = 0;
    bool started_ = false;
    bool stopped_ = false;
};

// Opens every clip as a FakeClip of one second unless told otherwise (by file name).
class FakeAudio : public VoiceAudio {
public:
    explicit FakeAudio(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::unique_ptr<VoiceClip> open(const std::string& path) override {
        std::string name = std::filesystem::path(path).filename().string();
        // Noted before the refusal below, so a clip that cannot be opened still appears in the
        // list.
        opened.push_back(name);
        if (unopenable.count(name)) return nullptr;
        auto duration = durations.find(name);
        return std::make_unique<FakeClip>(scheduler_, duration == durations.end() ? 1.0 : duration->second,
                                          unstartable.count(name) > 0, &lastVolume);
    }

    std::map<std::string, double> durations;
    std::set<std::string> unopenable;
    std::set<std::string> unstartable;
    std::vector<std::string> opened;
    float lastVolume = -1; // the volume the last clip was given

private:
    Scheduler& scheduler_;
};

} // namespace vuzavo::test
