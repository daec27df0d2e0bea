#pragma once

#include "VuzavoVuzeraz/Clutter/Views/ClutterThumbnails.h"

namespace vuzavo {

// The clutter pictures' memory cache lives for the whole process; tests start it empty.
struct ClutterThumbnailsTestAccess {
    static void reset() { ClutterThumbnails::forgetCache(); }
    static void finishLoads() { ClutterThumbnails::finishLoads(); }
};

} // namespace vuzavo
