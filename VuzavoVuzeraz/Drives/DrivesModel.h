#pragma once

// Why this header is wide: listing, ejecting, the speed test, formatting and erasing are the
// module's own operations; the chosen drive lives in DrivesSelection.

#include "VuzavoVuzeraz/Drives/DrivesSelection.h"
#include "VuzavoVuzeraz/Drives/DrivesService.h"
#include "VuzavoVuzeraz/Drives/DrivesTypes.h"
#include "VuzavoVuzeraz/Drives/RememberedResults.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

struct DrivesHooks;

// What the Drives model does besides the drives, chosen once when it is made; entries left empty
// take the live ones. Tests replace the scheduler, the voice, the sounds and the volume watch.
struct DrivesServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt)>;
    // Starts watching for mounts, unmounts and renames and calls `changed` on the main thread
    // for each; the model keeps what it returns for its life.
    using WatchVolumes = std::function<std::shared_ptr<void>(std::function<void()> changed)>;

    Scheduler* scheduler = nullptr;
    Speak speak;
    std::function<void()> tick;           // a drive selected
    std::function<void()> whoosh;         // a test or erase starts
    std::function<void()> impact;         // a test or erase succeeded
    std::function<void()> finishFeedback; // the completion haptics
    std::function<bool()> reducedMotion;
    WatchVolumes watchVolumes;

    static DrivesServices live();
};

// The drives and where results are kept, chosen once from the launch hooks: the sample drives
// (DAZIRU_DRIVES_DEMO, DAZIRU_DRIVES_FAKE), the live drives, or the live drives of a fixture
// home with DAZIRU_DRIVES_REAL (`realDemo`).
struct DrivesEnvironment {
    std::shared_ptr<DrivesService> service;
    std::optional<std::string> demo; // DAZIRU_DRIVES_DEMO
    bool realDemo = false;
    // Where remembered results are read from; they are written there only when `storesResults`.
    // A scripted run without a fixture home stores nothing, nor does a demo run.
    daziru::platform::UserDefaults* defaults = nullptr;
    bool storesResults = true;
    // The drives are this machine's: changes to its mount table are followed.
    bool watchesMachine = true;

    static DrivesEnvironment make(const DrivesHooks& hooks);
};

// The screen model of the Drives module: the drive list and selection, the chosen test size, the
// stage, the running speed test, eject and the erase flow, the transient notice and the
// remembered speed results. One per process, used on the main thread; the drives service works
// on worker threads and every report is applied on the main thread, those that arrive after
// their operation ended being ignored.
class DrivesModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<std::int64_t, 3> sizes = DrivesSelection::sizes;

    DrivesModel(DrivesEnvironment environment, DrivesServices services, QObject* parent = nullptr);
    ~DrivesModel() override;

    // Observed state.
    const std::vector<DriveItem>& volumes() const { return volumes_; }
    bool isLoading() const { return isLoading_; }
    bool hasLoaded() const { return hasLoaded_; }
    // Why the latest listing failed (the drives cannot be reached); none after a good one.
    const std::optional<std::string>& listingError() const { return listingError_; }
    // Why the latest listing offers no eject or erase (the disk service does not answer).
    const std::optional<std::string>& readOnlyReason() const { return readOnlyReason_; }
    // The file systems an erase can make, as the latest listing found them.
    const std::vector<DriveFormatChoice>& formatChoices() const { return formatChoices_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    std::int64_t testSize() const { return testSize_; }
    DrivesStage stage() const { return stage_; }
    const std::optional<DriveSpeedRun>& run() const { return run_; }
    const std::optional<DriveSpeedOutcome>& outcome() const { return outcome_; }
    // The moment of the latest success, seconds since 2001.
    const std::optional<double>& flash() const { return flash_; }
    const std::optional<DriveFormatDraft>& draft() const { return draft_; }
    const std::optional<double>& formatFraction() const { return formatFraction_; }
    const std::optional<DriveItem>& formatDrive() const { return formatDrive_; }
    const std::optional<DriveFormatResult>& formatResult() const { return formatResult_; }
    const std::optional<std::string>& notice() const { return notice_; }
    const std::set<std::string>& ejecting() const { return ejecting_; }
    const RememberedResults::Map& rememberedResults() const { return remembered_; }
    const std::optional<std::string>& demo() const { return environment_.demo; }
    bool realDemo() const { return environment_.realDemo; }
    // How the latest published change animates; none when it does not.
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Derived values.
    std::vector<DriveItem> internalDrives() const;
    std::vector<DriveItem> externalDrives() const;
    std::optional<std::string> blockerKey() const;
    std::optional<DriveSpeedOutcome> remembered(const DriveItem& drive) const;
    const DriveItem* selectedDrive() const;
    bool isSpeedTestRunning() const { return speedStop_.has_value(); }

    // The screen is shown: the first call watches the volumes, speaks, lists and applies the
    // launch hooks; a call after `leave` watches again and lists once; other calls do nothing.
    void start();
    bool started() const { return started_; }
    // The screen is left: the volumes are no longer watched until `start`.
    void leave();
    // Lists the drives again; a request during a listing is kept and served once it ends.
    void reload();
    void select(const DriveItem& drive);
    void setTestSize(std::int64_t size) { write(testSize_, size); }

    // The speed test.
    void startSpeedTest();
    void cancelSpeedTest();

    // Eject and the erase flow.
    void eject(const DriveItem& drive);
    void requestFormat(const DriveItem& drive);
    // The sheets' edits of the open draft.
    void setDraftName(const std::string& name);
    void setDraftChoice(DriveFormatChoice choice);
    void setDraftTypedName(const std::string& typed);
    void confirmFormat();
    void erase();
    void closeFormat();
    void dismissFormatResult();

    // The text a failure is shown with.
    static std::string message(const std::exception_ptr& error);

signals:
    void changed();

private:
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        return changes_.write(field, std::move(value));
    }
    using Transaction = ModelChanges<Animation>::Transaction;

    bool busy() const { return stage_ == DrivesStage::speed || stage_ == DrivesStage::formatting; }
    std::optional<Animation> unlessReduced(Animation animation) const;
    double secondsSince2001() const;
    void speak(const std::string& group, const std::string& trigger, bool interrupt);
    void play(const std::function<void()>& sound) const;

    struct Listing {
        std::vector<DriveItem> volumes;
        std::optional<std::string> error;
        std::optional<std::string> readOnly;
        std::vector<DriveFormatChoice> choices;
    };
    void listed(Listing listing);
    void logListing(const std::vector<DriveItem>& list, const std::optional<std::string>& error,
                    const std::optional<std::string>& readOnly);
    void take(std::uint64_t test, const DriveSpeedReading& reading);
    void finishSpeedTest(const DriveSpeedOutcome& outcome, const DriveItem& drive);
    void speedTestFailed(std::exception_ptr error);
    void takeFormatProgress(std::uint64_t erase, std::optional<double> fraction);
    void eraseSucceeded(const DriveItem& item, DriveFormatChoice choice);
    void eraseFailed(std::exception_ptr error);
    void showNotice(const std::string& text);
    DriveFormatDraft newDraft(const DriveItem& drive) const;
    // Writes the remembered results to the settings where this run may; true when written.
    bool storeResults();
    void stopWork();

    DrivesEnvironment environment_;
    DrivesServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;
    std::shared_ptr<void> watch_;

    bool started_ = false;
    bool shown_ = false;
    bool reloadPending_ = false;
    std::uint64_t noticeGeneration_ = 0;
    std::uint64_t speedTest_ = 0; // number of the latest speed test
    std::uint64_t erase_ = 0;     // number of the latest erase
    std::optional<std::stop_source> speedStop_;
    std::optional<std::stop_source> eraseStop_;
    std::optional<std::string> loggedListing_;

    std::vector<DriveItem> volumes_;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
    std::optional<std::string> listingError_;
    std::optional<std::string> readOnlyReason_;
    std::vector<DriveFormatChoice> formatChoices_{kAllDriveFormatChoices.begin(), kAllDriveFormatChoices.end()};
    std::optional<std::string> selectedID_;
    std::int64_t testSize_ = 1'000'000'000;
    DrivesStage stage_ = DrivesStage::idle;
    std::optional<DriveSpeedRun> run_;
    std::optional<DriveSpeedOutcome> outcome_;
    std::optional<double> flash_;
    std::optional<DriveFormatDraft> draft_;
    std::optional<double> formatFraction_;
    std::optional<DriveItem> formatDrive_;
    std::optional<DriveFormatResult> formatResult_;
    std::optional<std::string> notice_;
    std::set<std::string> ejecting_;
    RememberedResults::Map remembered_;

    ModelChanges<Animation> changes_{[this] { emit changed(); }};
};

} // namespace vuzavo
