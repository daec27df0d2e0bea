#pragma once

#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <optional>

namespace vuzavo {

// What tests reset between cases: process-wide state the product reads once.

struct SandboxTestAccess {
    // The homes are resolved again at the next use.
    static void reset() { Sandbox::forgetHomes(); }
};

struct MotionTestAccess {
    // DAZIRU_REDUCE_MOTION is read again at the next use.
    static void reset() { Motion::forgetVariable(); }
    // Stands in for the desktop's answer; nullopt asks the desktop again.
    static void setDesktopReduced(std::optional<bool> reduced) { Motion::setDesktopReduced(reduced); }
};

struct SelectionStoreTestAccess {
    // The fixture-mode memory store starts empty again.
    static void reset() { SelectionStore::forgetFixtureMemory(); }
};

} // namespace vuzavo
