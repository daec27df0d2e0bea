/*
 * Decides which spoken line is played when. Phase changes of the scan play their lines directly
 * and schedule follow-ups, which wait for the voice to fall quiet and are dropped if the phase has
 * moved on by then. A separate repeating check plays a line after a spell without input.
 * Everything delayed goes through tasks_, and a folder that cannot be read is announced at most
 * once per scan and once per day.
 */
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <limits>
#include <string>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

constexpr double launchDelay = 0.8;
constexpr double idleInterval = 2;
constexpr double idleRepeat = 300;
constexpr double quietPoll = 0.15;
constexpr double deniedPoll = 0.25;
constexpr double oneDay = 86400;

} // namespace

// The last idle line starts at minus infinity so that the repeat interval cannot hold back the
// first one. The idle time counts from construction.
VoiceDirector::VoiceDirector(SpokenScan& model, VoicePlayer& voice, SoundEngine& sound,
                             daziru::platform::UserDefaults& defaults, Scheduler& scheduler)
    : model_(model), voice_(voice), sound_(sound), defaults_(defaults), tasks_(scheduler),
      windowOpen_([] { return true; }), lastInteraction_(scheduler.now()),
      lastIdleLine_(-std::numeric_limits<double>::infinity()),
      idleAfter_(daziru::platform::envSeconds("DAZIRU_IDLE_AFTER").value_or(45)) {}

VoiceDirector::~VoiceDirector() = default;

void VoiceDirector::start() {
    if (started_) return;
    started_ = true;
    sound_.setMuted(voice_.isMuted(), voice_.volume());
    // Installed on the application, the filter sees the input of all its windows, not of one
    // widget.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    tasks_.after(launchDelay, [this] {
        voice_.play("boot", "launch");
        tasks_.every(idleInterval, [this] {
            idleCheck();
            return true;
        });
    });
}

bool VoiceDirector::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        noteInteraction();
        break;
    default:
        break;
    }
    return false; // passed on unchanged
}

void VoiceDirector::noteInteraction() { lastInteraction_ = tasks_.now(); }

// Each condition only skips this check; the next one comes two seconds later.
void VoiceDirector::idleCheck() {
    double now = tasks_.now();
    if (!windowOpen_()) return;
    ScanPhase phase = model_.phase();
    if (phase != ScanPhase::ready && phase != ScanPhase::done) return;
    if (now - lastInteraction_ < idleAfter_) return;
    if (now - lastIdleLine_ < idleRepeat) return;
    if (voice_.isPlaying()) return;
    VoicePlayer::Outcome outcome = voice_.attempt("idle");
    // A muted line counts as said; a missing or broken clip is tried again at the next check.
    if (outcome.duration || voice_.isMuted()) {
        lastIdleLine_ = now;
        // After three failed checks and a success, the log line ends in "(after 3 failed tries)".
        if (failedIdleTries_ > 0) outcome.said += " (after " + std::to_string(failedIdleTries_) + " failed tries)";
        failedIdleTries_ = 0;
    } else if (++failedIdleTries_ > 1) {
        // Without sound every check fails alike: the first failure of a streak is enough to read.
        return;
    }
    logLine("voice", "idle -> " + outcome.said);
}

void VoiceDirector::phaseChanged(ScanPhase phase) {
    // A new phase counts as activity, so the idle time starts over with it.
    lastInteraction_ = tasks_.now();
    switch (phase) {
    case ScanPhase::ready:
        break;
    case ScanPhase::scanning:
        deniedAnnounced_ = false;
        voice_.play("scan", "scan started", true);
        later(3, ScanPhase::scanning, [this] { voice_.play("scanning", "scan still running"); });
        if (daziru::platform::envValue("DAZIRU_TEST_DENIED")) {
            later(1.2, ScanPhase::scanning, [this] {
                auto duration = voice_.play("denied", "test: folder not readable", true);
                EffectState::shared().glitchUntil = tasks_.now() + duration.value_or(3);
            });
        }
        break;
    case ScanPhase::done:
        if (model_.totalBytes() > 0) {
            voice_.play("found", "scan finished", true);
        } else {
            voice_.play("nothing", "scan finished", true);
        }
        break;
    case ScanPhase::cleaning: {
        auto duration = voice_.play("clean", "cleaning started", true);
        double wait = duration.value_or(0) + 0.25;
        // The follow-up is planned only if it can end before the cleaning does. With a first clip
        // of 1.5 s the wait is 1.75 s; if the longest "cleaning" clip lasts 2 s, the cleaning must
        // take at least 3.95 s.
        if (model_.cleaningDuration() - wait >= voice_.longestDuration("cleaning") + 0.2) {
            later(wait, ScanPhase::cleaning, [this] { voice_.play("cleaning", "cleaning still running"); });
        }
        break;
    }
    case ScanPhase::clean:
        if (model_.emptiedTrash()) {
            voice_.play("trash_empty", "trash emptied", true);
        } else {
            voice_.play("done", "cleaning finished", true);
        }
        break;
    }
}

void VoiceDirector::later(double seconds, ScanPhase phase, std::function<void()> action) {
    double wait = std::floor(seconds * 1000) / 1000; // whole milliseconds
    // The phase travels with the action, so that it can be compared with the model's phase when
    // the wait is over.
    tasks_.after(wait, [this, phase, action = std::move(action)]() mutable { waitForQuiet(phase, std::move(action)); });
}

// Asks again every 0.15 s while a clip plays. Once the phase differs, the waiting ends and the
// action is dropped unplayed.
void VoiceDirector::waitForQuiet(ScanPhase phase, std::function<void()> action) {
    if (voice_.isPlaying() && model_.phase() == phase) {
        tasks_.after(quietPoll,
                     [this, phase, action = std::move(action)]() mutable { waitForQuiet(phase, std::move(action)); });
        return;
    }
    if (model_.phase() == phase) action();
}

void VoiceDirector::accessDenied() {
    if (deniedAnnounced_) return;
    // Set before the daily check, so further unreadable folders in the same scan add neither
    // speech nor log lines.
    deniedAnnounced_ = true;
    double spokenAt = defaults_.doubleValue("deniedSpokenAt").value_or(0);
    // Without a stored time the value is 0, which lies far more than a day back, so the line is
    // spoken.
    if (!(tasks_.scheduler().secondsSince1970() - spokenAt >= oneDay)) {
        logLine("voice", "folder not readable -> skipped, already said today");
        return;
    }
    denyStep();
}

// Calls itself every 0.25 s until the running clip ends, and checks the phase first each time, so
// nothing is said once the scan is over.
void VoiceDirector::denyStep() {
    if (model_.phase() != ScanPhase::scanning) {
        logLine("voice", "folder not readable -> skipped, scan already over");
        return;
    }
    if (voice_.isPlaying()) {
        tasks_.after(deniedPoll, [this] { denyStep(); });
        return;
    }
    auto duration = voice_.play("denied", "folder not readable");
    defaults_.setDouble("deniedSpokenAt", tasks_.scheduler().secondsSince1970());
    // The glitch lasts as long as the clip, or 1.2 s when play gives no duration.
    EffectState::shared().glitchUntil = tasks_.now() + duration.value_or(1.2);
}

} // namespace vuzavo
