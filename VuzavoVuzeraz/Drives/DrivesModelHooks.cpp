// DrivesModel: the launch hooks that stage a drive and a stage for scripted runs.
#include "VuzavoVuzeraz/Drives/DrivesModel.h"

#include "DaziruDrives/DriveText.h"
#include "VuzavoVuzeraz/Drives/DrivesSelection.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

namespace {

// The name part of a real drive that a scripted run may stage.
constexpr std::string_view kTestMarker = "ZIVURIZEDO";

bool isSpeedStage(const std::string& demo) { return demo == "speed" || demo == "read" || demo == "result"; }

bool isFormatStage(const std::string& demo) {
    return demo == "sheet" || demo == "confirm" || demo == "format" || demo == "formatbusy" || demo == "formatdone";
}

} // namespace

void DrivesModel::applyLaunchHook() {
    if (!services_.hooks->value("DAZIRU_DRIVES_SELECT") && !environment_.demo) return;
    // Waits for the first listing, looking every 0.05 s.
    if (hasLoaded_) {
        stageLaunchHook();
        return;
    }
    tasks_.every(0.05, [this] {
        if (!hasLoaded_) return true;
        stageLaunchHook();
        return false;
    });
}

void DrivesModel::stageLaunchHook() {
    const LaunchHooks& hooks = *services_.hooks;
    auto select = hooks.value("DAZIRU_DRIVES_SELECT");
    if (select && DrivesSelection::find(volumes_, select)) write(selectedID_, *select);
    if (!environment_.demo) return;
    const DriveItem* selected = selectedDrive();
    if (!selected) return;
    DriveItem drive = *selected;
    // A scripted run over the live drives stages only a test image, never a real drive.
    if (environment_.realDemo && drive.name.find(kTestMarker) == std::string::npos) return;
    std::string demo = *environment_.demo;
    DriveFormatChoice choice =
        driveFormatChoice(hooks.value("DAZIRU_DRIVES_FS").value_or("")).value_or(DriveFormatChoice::exfat);
    tasks_.after(0.4, [this, drive, demo, choice] {
        if (isSpeedStage(demo)) {
            startSpeedTest();
            return;
        }
        if (!isFormatStage(demo) || !drive.canFormat) return;
        if (environment_.realDemo && drive.link != DriveLink::diskImage) return;
        DriveFormatDraft draft = newDraft(drive);
        draft.choice = choice;
        write(draft_, std::move(draft));
        if (demo == "sheet") return;
        confirmFormat();
        if (draft_) {
            std::string typed = drive.name;
            if (demo == "confirm") {
                std::size_t count = daziru::drives::DriveText::characterCount(typed);
                typed = daziru::drives::DriveText::firstCharacters(typed, count > 2 ? count - 2 : 0);
            }
            setDraftTypedName(typed);
        }
        if (demo == "format" || demo == "formatbusy" || demo == "formatdone") erase();
    });
}

} // namespace vuzavo
