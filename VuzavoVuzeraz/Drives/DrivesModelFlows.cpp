// DrivesModel: the speed test, eject, the erase flow, notices and failure texts.
#include "VuzavoVuzeraz/Drives/DrivesModel.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Drives/DrivesFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <algorithm>

namespace vuzavo {

namespace {

std::string textOf(const char* key) { return text(QString::fromLatin1(key)).toStdString(); }

// The C locale keeps the logged figures in one notation whatever language the user runs.
std::string rate(double bytesPerSecond) {
    return DrivesFormat::megabytes(bytesPerSecond, QLocale::c()).toStdString() + " MB/s";
}

// An exception_ptr can only be examined by rethrowing it, so the pointer must not be null.
// Anything other than a DrivesFailure counts as a real failure.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DrivesFailure& failure) {
        return failure.kind() == DrivesFailure::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace

// A failure that brings its own text is shown with that text. An empty text, a cancellation, an
// unavailable service or an exception of another type all fall through to the general failure text
// at the end.
std::string DrivesModel::message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DrivesFailure& failure) {
        switch (failure.kind()) {
        case DrivesFailure::Kind::refused: return textOf("drives.refused");
        case DrivesFailure::Kind::notEnoughSpace: return textOf("drives.noSpaceHint");
        case DrivesFailure::Kind::failed:
            if (!failure.message().empty()) return failure.message();
            break;
        case DrivesFailure::Kind::cancelled:
        case DrivesFailure::Kind::unavailable: break;
        }
    } catch (...) {
    }
    return textOf("drives.failed");
}

// Moves the screen to the speed stage at once, then runs the test on a worker. Readings come back
// through take, and the end through finishSpeedTest or speedTestFailed, each posted rather than
// called from the worker.
void DrivesModel::startSpeedTest() {
    if (busy() || blockerKey()) return;
    const DriveItem* selected = selectedDrive();
    if (!selected) return;
    // Drive and size are copied because the worker and its posted reports use them long after this
    // call, when the list, the selection or the chosen size may have changed.
    DriveItem drive = *selected;
    std::int64_t size = testSize_;
    {
        Transaction change(changes_, Animation::easeInOut(0.35));
        changes_.clear(outcome_);
        write(run_, DriveSpeedRun{drive.id});
        write(stage_, DrivesStage::speed);
    }
    speak("drives_speed_start", "drives: speed test started", true);
    play(services_.whoosh);

    // The number travels with each reading, so take can tell this test from an earlier one: with
    // test 2 running, a late reading of test 1 is dropped.
    std::uint64_t test = ++speedTest_;
    speedStop_.emplace();
    // The closure holds the service itself, so the worker does not reach into the model for it.
    // The model's state is touched only inside the posted closures.
    scheduler_.runDetached(
        [service = environment_.service, post = tasks_.poster(), this, test, drive, size,
         stop = speedStop_->get_token()] {
            try {
                DriveSpeedOutcome outcome = service->speedTest(
                    drive.id, size,
                    [post, this, test](const DriveSpeedReading& reading) { post([this, test, reading] { take(test, reading); }); },
                    stop);
                // The stop source goes first, so isSpeedTestRunning is already false when the
                // result is published.
                post([this, outcome, drive] {
                    speedStop_.reset();
                    finishSpeedTest(outcome, drive);
                    reload();
                });
            } catch (...) {
                // A cancelled test also ends here, since the service reports it by throwing. It is
                // not logged as a failure, and speedTestFailed shows no notice for it.
                post([this, error = std::current_exception(), drive] {
                    speedStop_.reset();
                    if (!isCancellation(error))
                        daziru::platform::logLine("drives", "speed test of \"" + drive.name + "\" failed: " + message(error));
                    speedTestFailed(error);
                    reload();
                });
            }
        },
        TaskPriority::userInitiated);
}

// Only asks the worker to stop. The stage stays at speed until the worker's closing post arrives,
// so no new test can start in between; a test that completes despite the request still counts as
// finished.
void DrivesModel::cancelSpeedTest() {
    if (speedStop_) speedStop_->request_stop();
}

void DrivesModel::take(std::uint64_t test, const DriveSpeedReading& reading) {
    // Reports of a test that has ended, or of an earlier one, change nothing.
    if (test != speedTest_ || stage_ != DrivesStage::speed || !run_) return;
    DriveSpeedRun next = *run_;
    // Running mean of the write speed without keeping the samples: after 100, a second sample of
    // 200 gives 100 + (200 - 100) / 2 = 150. Readings of zero are left out, as they would pull the
    // mean down.
    if (reading.step == DriveSpeedStep::writing && reading.bytesPerSecond > 0) {
        next.writeSamples += 1;
        next.writeAverage += (reading.bytesPerSecond - next.writeAverage) / double(next.writeSamples);
    }
    next.step = reading.step;
    next.bytesPerSecond = reading.bytesPerSecond;
    next.fraction = reading.fraction;
    write(run_, next);
}

void DrivesModel::finishSpeedTest(const DriveSpeedOutcome& outcome, const DriveItem& drive) {
    // The map is edited in place, past write, so touch has to announce the change. It must be
    // updated before storeResults, which saves the map.
    RememberedResults::store(remembered_, drive, outcome);
    changes_.touch();
    bool stored = storeResults();
    daziru::platform::logLine("drives", "speed test of \"" + drive.name + "\" finished: write " + rate(outcome.write) +
                                            ", read " + rate(outcome.read) + (stored ? " (stored)" : " (not stored)"));
    write(flash_, secondsSince2001());
    {
        Transaction change(changes_, Animation::spring(0.5, 0.8));
        write(outcome_, outcome);
        changes_.clear(run_);
        write(stage_, DrivesStage::result);
    }
    speak("drives_speed_done", "drives: speed test finished", true);
    play(services_.impact);
    play(services_.finishFeedback);
}

// Returns to idle and drops the run in one transaction. The previous outcome was already cleared
// when the test started, so no old result reappears.
void DrivesModel::speedTestFailed(std::exception_ptr error) {
    {
        Transaction change(changes_, Animation::easeInOut(0.35));
        write(stage_, DrivesStage::idle);
        changes_.clear(run_);
    }
    if (isCancellation(error)) return;
    showNotice(message(error));
}

void DrivesModel::showNotice(const std::string& notice) {
    // Each notice gets its own number so that an older timer cannot remove a newer text. With one
    // notice at 0 s and another at 3 s, the timer firing at 5 s finds a newer number and does
    // nothing; the second notice goes at 8 s.
    std::uint64_t generation = ++noticeGeneration_;
    changes_.write(notice_, notice, Animation::easeInOut(0.25));
    tasks_.after(5.0, [this, generation] {
        if (generation != noticeGeneration_) return;
        Transaction change(changes_, Animation::easeInOut(0.25));
        changes_.clear(notice_);
    });
}

// Several drives may be ejecting at once, but a drive already in ejecting_ is refused until its
// result is back.
void DrivesModel::eject(const DriveItem& drive) {
    if (!drive.isEjectable || busy() || ejecting_.contains(drive.id)) return;
    ejecting_.insert(drive.id);
    changes_.touch();
    scheduler_.runDetached(
        [service = environment_.service, post = tasks_.poster(), this, drive] {
            bool ejected = false;
            try {
                service->eject(drive);
                ejected = true;
            } catch (...) {
            }
            post([this, drive, ejected] {
                if (ejected) {
                    speak("drives_eject", "drives: ejected", true);
                    showNotice(text("drives.ejected", {QString::fromStdString(drive.name)}).toStdString());
                } else {
                    showNotice(text("drives.ejectFailed", {QString::fromStdString(drive.name)}).toStdString());
                }
                // Released after success and failure alike; an identifier left in the set would
                // block further ejects of that drive.
                ejecting_.erase(drive.id);
                changes_.touch();
                reload();
            });
        },
        TaskPriority::userInitiated);
}

// Opens the first step of the erase flow: the draft is then edited through the setters, confirmed
// by confirmFormat and carried out by erase. With no file system to offer, only a notice appears.
void DrivesModel::requestFormat(const DriveItem& drive) {
    if (!drive.canFormat || drive.isInternal || drive.isBoot || busy()) return;
    if (formatChoices_.empty()) {
        showNotice(text("drives.noFileSystem").toStdString());
        return;
    }
    changes_.write(draft_, newDraft(drive), Animation::spring(0.35, 0.85));
}

DriveFormatDraft DrivesModel::newDraft(const DriveItem& drive) const {
    DriveFormatDraft draft{drive, drive.name, DriveFormatChoice::exfat, false, {}, {}};
    // exFAT is preselected when it is offered, otherwise the first offered file system. With an
    // empty list exFAT stays.
    if (!formatChoices_.empty() &&
        std::find(formatChoices_.begin(), formatChoices_.end(), draft.choice) == formatChoices_.end())
        draft.choice = formatChoices_.front();
    // The erase takes the whole disk: every volume listed on it goes into the draft.
    if (!drive.diskID.empty()) {
        // Drives without a disk identifier are kept out of this match, since empty identifiers
        // would compare equal and group unrelated drives.
        for (const auto& listed : volumes_)
            if (listed.diskID == drive.diskID) draft.diskVolumes.push_back(listed);
    }
    // Puts the drive itself in front when the list did not yield it, so diskVolumes is never empty
    // and names the drive being erased.
    if (std::none_of(draft.diskVolumes.begin(), draft.diskVolumes.end(),
                     [&](const DriveItem& listed) { return listed.id == drive.id; }))
        draft.diskVolumes.insert(draft.diskVolumes.begin(), drive);
    return draft;
}

// The text is kept as typed; cleaning waits until confirmFormat, so it does not interfere with
// typing.
void DrivesModel::setDraftName(const std::string& name) {
    if (!draft_) return;
    draft_->name = name;
    changes_.touch();
}

void DrivesModel::setDraftChoice(DriveFormatChoice choice) {
    if (!draft_ || std::find(formatChoices_.begin(), formatChoices_.end(), choice) == formatChoices_.end()) return;
    draft_->choice = choice;
    changes_.touch();
}

void DrivesModel::setDraftTypedName(const std::string& typed) {
    if (!draft_) return;
    draft_->typedName = typed;
    changes_.touch();
}

// A name with nothing left after cleaning keeps the draft at its first step. The typed name is
// emptied so that each confirmation has to be typed anew.
void DrivesModel::confirmFormat() {
    if (!draft_) return;
    std::string name = cleaned(draft_->choice, draft_->name);
    if (name.empty()) return;
    DriveFormatDraft next = *draft_;
    next.name = name;
    next.isConfirming = true;
    next.typedName.clear();
    changes_.write(draft_, std::move(next), Animation::spring(0.35, 0.85));
    speak("drives_format_confirm", "drives: format confirmation", true);
}

void DrivesModel::erase() {
    // The typed text must match the drive's present name, not the new name chosen for it.
    if (!draft_ || !draft_->isConfirming || !sameName(draft_->typedName, draft_->drive.name) || busy()) return;
    const DriveItem& drive = draft_->drive;
    // Repeats the limits of requestFormat at the last step before data is lost, because a launch
    // hook can open a draft without going through requestFormat.
    if (!drive.canFormat || drive.isInternal || drive.isBoot) return;
    // This copy must come before the transaction: clearing draft_ also ends the life of the object
    // that the drive reference points to.
    DriveFormatDraft draft = *draft_;
    {
        Transaction change(changes_, Animation::easeInOut(0.35));
        changes_.clear(draft_);
        changes_.clear(outcome_);
        changes_.clear(formatFraction_);
        write(formatDrive_, draft.drive);
        write(selectedID_, draft.drive.id);
        write(stage_, DrivesStage::formatting);
    }
    play(services_.whoosh);

    std::uint64_t erase = ++erase_;
    eraseStop_.emplace();
    scheduler_.runDetached(
        [service = environment_.service, post = tasks_.poster(), this, erase, draft, stop = eraseStop_->get_token()] {
            try {
                // The name is cleaned again because the setters accept edits after confirmation
                // too.
                DriveItem made = service->format(
                    draft.drive, draft.choice, cleaned(draft.choice, draft.name),
                    [post, this, erase](std::optional<double> fraction) {
                        post([this, erase, fraction] { takeFormatProgress(erase, fraction); });
                    },
                    stop);
                post([this, made, choice = draft.choice] { eraseSucceeded(made, choice); });
            } catch (...) {
                post([this, error = std::current_exception()] { eraseFailed(error); });
            }
        },
        TaskPriority::userInitiated);
}

void DrivesModel::takeFormatProgress(std::uint64_t erase, std::optional<double> fraction) {
    // Only upwards, only while this erase runs: late or reordered reports change nothing.
    if (erase != erase_ || stage_ != DrivesStage::formatting || !fraction || !(*fraction > 0)) return;
    // The bar never runs backwards or past full: 0.3 after 0.4 leaves 0.4, and 1.2 becomes 1.0.
    write(formatFraction_, std::min(1.0, std::max(*fraction, formatFraction_.value_or(0))));
}

void DrivesModel::eraseSucceeded(const DriveItem& item, DriveFormatChoice choice) {
    eraseStop_.reset();
    {
        Transaction change(changes_);
        write(formatFraction_, 1.0);
        write(flash_, secondsSince2001());
        write(selectedID_, item.id);
    }
    speak("drives_format_done", "drives: format finished", true);
    play(services_.impact);
    play(services_.finishFeedback);
    tasks_.after(0.9, [this, item, choice] {
        // Logged before the transaction below clears formatDrive_, which still holds the drive's
        // old name.
        daziru::platform::logLine("drives", "erased \"" + (formatDrive_ ? formatDrive_->name : "") + "\" as \"" +
                                                item.name + "\" (" + item.fileSystemName + ")");
        {
            Transaction change(changes_, Animation::spring(0.4, 0.85));
            write(formatResult_, DriveFormatResult::done(item, choice));
            write(stage_, DrivesStage::idle);
            changes_.clear(formatDrive_);
        }
        // Cleared once the stage is idle, when takeFormatProgress no longer accepts reports that
        // could set it again.
        changes_.clear(formatFraction_);
        reload();
    });
}

// Unlike success, this ends the stage without a delay. The failure text goes to the result rather
// than to a passing notice.
void DrivesModel::eraseFailed(std::exception_ptr error) {
    eraseStop_.reset();
    {
        Transaction change(changes_, Animation::spring(0.4, 0.85));
        std::string text = message(error);
        daziru::platform::logLine("drives", "erase of \"" + (formatDrive_ ? formatDrive_->name : "") + "\" failed: " + text);
        write(formatResult_, DriveFormatResult::failed(text));
        write(stage_, DrivesStage::idle);
        changes_.clear(formatDrive_);
    }
    changes_.clear(formatFraction_);
    reload();
}

// Drops only the draft. A running erase is unaffected, as it took its own copy and cleared the
// draft when it began.
void DrivesModel::closeFormat() {
    Transaction change(changes_, Animation::easeOut(0.2));
    changes_.clear(draft_);
}

void DrivesModel::dismissFormatResult() {
    Transaction change(changes_, Animation::easeOut(0.2));
    changes_.clear(formatResult_);
}

} // namespace vuzavo
