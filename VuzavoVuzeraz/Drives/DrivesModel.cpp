// DrivesModel: construction, listing, selection and the values the views read.
#include "VuzavoVuzeraz/Drives/DrivesModel.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Drives/DrivesHooks.h"
#include "VuzavoVuzeraz/Drives/DrivesSelection.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace vuzavo {

namespace {

DrivesServices completed(DrivesServices services) {
    return completedServices(std::move(services), &DrivesServices::scheduler, &DrivesServices::speak,
                             &DrivesServices::tick, &DrivesServices::whoosh, &DrivesServices::impact,
                             &DrivesServices::finishFeedback, &DrivesServices::reducedMotion,
                             &DrivesServices::watchVolumes);
}

} // namespace

DrivesModel::DrivesModel(DrivesEnvironment environment, DrivesServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), services_(completed(std::move(services))),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {
    if (!environment_.service) environment_ = DrivesEnvironment::make(DrivesHooks());
    if (environment_.defaults) {
        if (auto stored = environment_.defaults->value(RememberedResults::settingsKey)) {
            if (auto decoded = RememberedResults::decode(*stored)) remembered_ = std::move(*decoded);
        }
    }
    // A test or erase held by a scripted run would keep its worker thread at the exit.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { stopWork(); });
}

DrivesModel::~DrivesModel() { stopWork(); }

void DrivesModel::stopWork() {
    if (speedStop_) speedStop_->request_stop();
    if (eraseStop_) eraseStop_->request_stop();
}

std::optional<Animation> DrivesModel::unlessReduced(Animation animation) const {
    if (services_.reducedMotion()) return std::nullopt;
    return animation;
}

double DrivesModel::secondsSince2001() const { return scheduler_.secondsSince1970() - kSecondsFrom1970To2001; }

void DrivesModel::speak(const std::string& group, const std::string& trigger, bool interrupt) {
    services_.speak(group, trigger, interrupt);
}

void DrivesModel::play(const std::function<void()>& sound) const {
    if (sound) sound();
}

std::vector<DriveItem> DrivesModel::internalDrives() const { return DrivesSelection::internalDrives(volumes_); }

std::vector<DriveItem> DrivesModel::externalDrives() const { return DrivesSelection::externalDrives(volumes_); }

std::optional<std::string> DrivesModel::blockerKey() const {
    return DrivesSelection::blockerKey(volumes_, selectedID_, testSize_);
}

std::optional<DriveSpeedOutcome> DrivesModel::remembered(const DriveItem& drive) const {
    return RememberedResults::find(remembered_, drive);
}

const DriveItem* DrivesModel::selectedDrive() const { return DrivesSelection::find(volumes_, selectedID_); }

void DrivesModel::start() {
    if (shown_) return;
    shown_ = true;
    if (environment_.watchesMachine)
        watch_ = services_.watchVolumes([post = tasks_.poster(), this] { post([this] { reload(); }); });
    if (started_) {
        // Back on the screen: what was mounted or unmounted meanwhile, listed once.
        if (environment_.watchesMachine) reload();
        return;
    }
    started_ = true;
    speak("drives_scan", "drives: module opened", false);
    reload();
}

void DrivesModel::leave() {
    shown_ = false;
    // Unwatched, a mount table that changes often (containers, snaps, automounts) costs
    // nothing while the screen is not there to show it; a test or erase lists again on its own
    // when it ends.
    watch_.reset();
}

void DrivesModel::reload() {
    // One listing at a time; what changed meanwhile is listed once more when it ends.
    if (isLoading_) {
        reloadPending_ = true;
        return;
    }
    write(isLoading_, true);
    scheduler_.runDetached(
        [service = environment_.service, post = tasks_.poster(), this] {
            Listing listing;
            try {
                listing.volumes = service->volumes();
                listing.readOnly = service->readOnlyReason();
                listing.choices = service->formatChoices();
            } catch (const std::exception& failure) {
                listing.error = failure.what();
            } catch (...) {
                listing.error = "unknown error";
            }
            post([this, listing = std::move(listing)]() mutable { listed(std::move(listing)); });
        },
        TaskPriority::userInitiated);
}

void DrivesModel::listed(Listing listing) {
    logListing(listing.volumes, listing.error, listing.readOnly);
    {
        Transaction change(changes_, unlessReduced(Animation::spring(0.3, 0.85)));
        write(volumes_, std::move(listing.volumes));
        write(listingError_, std::move(listing.error));
        write(readOnlyReason_, std::move(listing.readOnly));
        if (!listingError_) write(formatChoices_, std::move(listing.choices));
        // A running test or erase keeps its drive selected, even one that is gone.
        if (!busy()) write(selectedID_, DrivesSelection::afterListing(volumes_, selectedID_));
    }
    {
        Transaction change(changes_);
        write(isLoading_, false);
        write(hasLoaded_, true);
    }
    if (reloadPending_) {
        reloadPending_ = false;
        reload();
    }
}

// What the drives are, once per change of the list: one line per drive and the count, or why
// the drives could not be listed.
void DrivesModel::logListing(const std::vector<DriveItem>& list, const std::optional<std::string>& error,
                             const std::optional<std::string>& readOnly) {
    std::vector<std::string> lines;
    if (error) {
        lines.push_back("listing failed: " + *error);
    } else {
        if (readOnly) lines.push_back("no UDisks2, listed read-only: " + *readOnly);
        for (const auto& drive : list) {
            std::string erasable = drive.canFormat ? "erasable"
                                   : drive.isBoot  ? "boot"
                                   : drive.isInternal ? "internal"
                                                      : drive.formatBlock.value_or("not-erasable");
            lines.push_back(drive.id + " \"" + drive.name + "\" " + std::string(rawValue(drive.link)) + " " + erasable);
        }
        lines.push_back("listed " + std::to_string(list.size()));
    }
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    if (loggedListing_ == all) return;
    loggedListing_ = all;
    for (const auto& line : lines) daziru::platform::logLine("drives", line);
}

void DrivesModel::select(const DriveItem& drive) {
    if (busy() || selectedID_ == drive.id) return;
    {
        Transaction change(changes_, unlessReduced(Animation::spring(0.25, 0.85)));
        write(selectedID_, drive.id);
        if (stage_ == DrivesStage::result) {
            write(stage_, DrivesStage::idle);
            changes_.clear(outcome_);
        }
        write(testSize_, DrivesSelection::fittedTestSize(drive, testSize_));
    }
    play(services_.tick);
}

bool DrivesModel::storeResults() {
    if (!environment_.storesResults || environment_.demo || !environment_.defaults) return false;
    try {
        environment_.defaults->setValue(RememberedResults::settingsKey, RememberedResults::encode(remembered_));
        return true;
    } catch (const std::exception&) {
        // A name that cannot be written as JSON: the result stays for this run.
        return false;
    }
}

} // namespace vuzavo
