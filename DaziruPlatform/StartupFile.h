#pragma once

#include "DaziruPlatform/Expected.h"

#include <string>
#include <string_view>

namespace daziru::platform {

// Why a file in a folder of start-up items (the autostart folders, the systemd unit folders)
// starts nothing: what it is in place of an entry the session or the service manager loads.
enum class StartupFileFault {
    folder,         // a folder
    namedPipe,      // a FIFO: never opened, so never waited on
    notAFile,       // a socket or a device
    danglingLink,   // a link that leads nowhere
    linkLoop,       // a link that leads round in a loop
    unreadable,     // no permission to read it, or it went while it was read
    unloadableName, // a name systemd does not load: characters outside its set, a leading dot
    notText,        // a line that is not UTF-8 text (systemd refuses the whole file)
    brokenSection,  // a section header without its closing bracket
    noEntryGroup,   // an autostart file without a [Desktop Entry] group
    noCommand,      // a service without a command to start
    refusedCommand, // a command systemd refuses: a relative program path, or several for a long-running service
    noSchedule,     // a timer that names no time to elapse
};
std::string_view rawValue(StartupFileFault fault);

// A start-up file's bytes as the session or the service manager would read them: a link is
// followed (an entry or unit is often a link to the installed file); a FIFO or device is never
// opened. Otherwise why there is nothing to read.
Expected<std::string, StartupFileFault> readStartupFile(const std::string& path);

// systemd's mask: a link to /dev/null, or one that leads to any other character device (the
// service manager takes each as masked), told without opening anything.
bool isMaskLink(const std::string& path);

} // namespace daziru::platform
