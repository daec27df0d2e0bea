#include "VuzavoVuzeraz/Drives/DrivesModel.h"

#include "DaziruDrives/DriveCommandRunner.h"
#include "DaziruDrives/UDisksDriveSystem.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

namespace vuzavo {

namespace {

void listDrives() {
    using namespace daziru::drives;
    try {
        UDisksDriveSystem system(std::make_shared<SystemDriveCommandRunner>());
        auto volumes = system.volumes();
        for (const auto& volume : volumes) {
            daziru::platform::logLine("drives", volume.id + " \"" + volume.name + "\" " +
                                                    std::string(rawValue(volume.connection)) + " " +
                                                    volume.formatBlockReason.value_or("erasable"));
        }
        // The end of the listing, also when it found nothing.
        daziru::platform::logLine("drives", "listed " + std::to_string(volumes.size()));
    } catch (const DriveError& error) {
        daziru::platform::logLine("drives", "listing failed: " + std::string(error.what()));
    }
}

} // namespace

void DrivesModel::listOnce() {
    if (started_) return;
    started_ = true;
    Scheduler::main().runDetached(listDrives, TaskPriority::userInitiated);
}

} // namespace vuzavo
