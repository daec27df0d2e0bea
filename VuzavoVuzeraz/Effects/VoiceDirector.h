#pragma once

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace vuzavo {

class VoicePlayer;

// What the voice director reads of the Cleanup scan.
class SpokenScan {
public:
    virtual ~SpokenScan() = default;
    virtual ScanPhase phase() const = 0;
    // Bytes over all categories.
    virtual std::int64_t totalBytes() const = 0;
    // How long the running clean lasts, in seconds.
    virtual double cleaningDuration() const = 0;
    // The last clean emptied the Trash.
    virtual bool emptiedTrash() const = 0;
};

// Decides when the Cleanup module speaks: the launch line, the lines of the scan and clean, an
// idle line after a quiet spell and the folder-not-readable line. Main thread only.
class VoiceDirector : public QObject {
    Q_OBJECT
public:
    VoiceDirector(SpokenScan& model, VoicePlayer& voice, SoundEngine& sound = SoundEngine::shared(),
                  daziru::platform::UserDefaults& defaults = daziru::platform::standardDefaults(),
                  Scheduler& scheduler = Scheduler::main());
    ~VoiceDirector() override;

    // Whether a window of the application is open (by default always; the frame hands in the
    // lifecycle's answer); idle lines are only spoken then.
    void setWindowOpen(std::function<bool()> windowOpen) { windowOpen_ = std::move(windowOpen); }

    // Applies the voice mute to the sound, watches user input, speaks the launch line after 0.8 s
    // and checks for idle lines every 2 s. Once. An idle line that does not play is tried at each
    // check; only the first failure of such a streak is logged, and the line that ends it says
    // how many tries failed.
    void start();
    void phaseChanged(ScanPhase phase);
    // Once per scan and at most once a day.
    void accessDenied();
    // User input happened now.
    void noteInteraction();

    double idleAfter() const { return idleAfter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void idleCheck();
    // Runs `action` `seconds` from now once no clip plays, unless the phase has moved on.
    void later(double seconds, ScanPhase phase, std::function<void()> action);
    void waitForQuiet(ScanPhase phase, std::function<void()> action);
    void denyStep();

    SpokenScan& model_;
    VoicePlayer& voice_;
    SoundEngine& sound_;
    daziru::platform::UserDefaults& defaults_;
    TaskScope tasks_;
    std::function<bool()> windowOpen_;
    double lastInteraction_;
    double lastIdleLine_;
    int failedIdleTries_ = 0; // idle lines in a row that did not play
    bool deniedAnnounced_ = false;
    bool started_ = false;
    double idleAfter_;
};

} // namespace vuzavo
