// ScriptedRun: the Drives screen's scripted run.
#include "DaziruDrives/DriveText.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/DrivesSelection.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"

#include <QObject>

namespace vuzavo {

namespace {

// The name part of a real drive that a scripted run may stage.
constexpr std::string_view kTestMarker = "ZIVURIZEDO";

bool isSpeedStage(const std::string& demo) { return demo == "speed" || demo == "read" || demo == "result"; }

bool isFormatStage(const std::string& demo) {
    return demo == "sheet" || demo == "confirm" || demo == "format" || demo == "formatbusy" || demo == "formatdone";
}

} // namespace

struct ScriptedRun::Drives {
    DrivesModel& model;
    DrivesHooks hooks;
    bool staged = false; // after the first listing
};

void ScriptedRun::drive(DrivesModel& model, DrivesHooks hooks) {
    auto& run = *drives_.emplace_back(std::make_shared<Drives>(Drives{model, std::move(hooks)}));
    connections_.push_back(QObject::connect(&model, &DrivesModel::changed, [this, &run] {
        if (run.staged || !run.model.hasLoaded()) return;
        run.staged = true;
        // After the change is out, as a user's click would be.
        tasks_.post([this, &run] { drivesListed(run); });
    }));
}

void ScriptedRun::drivesListed(Drives& run) {
    DrivesModel& model = run.model;
    if (run.hooks.select) {
        const DriveItem* drive = DrivesSelection::find(model.volumes(), run.hooks.select);
        // Staging on whatever the listing chose instead could erase a drive nobody named.
        if (!drive) {
            daziru::platform::logLine("drives", "DAZIRU_DRIVES_SELECT names no listed drive (\"" + *run.hooks.select +
                                                    "\"), so the scripted run does nothing");
            return;
        }
        model.select(*drive);
    }
    if (!model.demo()) return;
    const DriveItem* selected = model.selectedDrive();
    if (!selected) return;
    DriveItem drive = *selected;
    // A scripted run over the live drives stages only a test image, never a real drive.
    if (model.realDemo() && drive.name.find(kTestMarker) == std::string::npos) return;
    tasks_.after(0.4, [&model, drive, demo = *model.demo(), choice = run.hooks.format] {
        if (isSpeedStage(demo)) {
            model.startSpeedTest();
            return;
        }
        if (!isFormatStage(demo) || !drive.canFormat) return;
        if (model.realDemo() && drive.link != DriveLink::diskImage) return;
        model.requestFormat(drive);
        if (!model.draft()) return;
        model.setDraftChoice(choice);
        if (model.draft()->choice != choice) {
            daziru::platform::logLine("drives", "DAZIRU_DRIVES_FS names a file system this machine cannot make (" +
                                                    std::string(rawValue(choice)) + "), so the scripted run stops");
            model.closeFormat();
            return;
        }
        if (demo == "sheet") return;
        model.confirmFormat();
        if (model.draft()) {
            std::string typed = drive.name;
            if (demo == "confirm") {
                std::size_t count = daziru::drives::DriveText::characterCount(typed);
                typed = daziru::drives::DriveText::firstCharacters(typed, count > 2 ? count - 2 : 0);
            }
            model.setDraftTypedName(typed);
        }
        if (demo == "format" || demo == "formatbusy" || demo == "formatdone") model.erase();
    });
}

} // namespace vuzavo
