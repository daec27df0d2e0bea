#pragma once

#include <string>

namespace vuzavo {

// Whether the application may read the user's protected folders, and the way to the settings
// where the user grants it. Keeps no state: every call probes again.
class FullDiskAccess {
public:
    // In this order: the DAZIRU_TEST_FDA hook ("missing" means no, any other value yes), fixture
    // mode (yes), then the first probe folder of the real home that exists ("Library/Safari",
    // "Library/Mail", ".Trash"): yes when it can be listed. Without any probe folder there is no
    // privacy database on this system to consult, so the answer is yes.
    static bool isGranted();
    // The probe folder that exists and cannot be listed, whose permissions the user would change;
    // empty when there is none, under the test hook and in fixture mode.
    static std::string unreadableFolder();

    // There is no such settings pane here: logs what it would open.
    static void openSettings();
};

} // namespace vuzavo
