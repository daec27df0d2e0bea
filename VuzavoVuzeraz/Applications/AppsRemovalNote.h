#pragma once

#include <QString>

#include <vector>

namespace vuzavo {

class AppsModel;
struct AppsPlanEntry;

// The footnote that is true of what a removal does with its items: "confirm.note" when all of
// it goes to the Trash, "confirm.note.permanent" when only installers remove (nothing can be put
// back), "confirm.note.mixed" for both, and no note when nothing is chosen.
struct AppsRemovalNote {
    static QString key(bool anyTrashed, bool anyByInstaller);
    // Of the plans a confirmation shows.
    static QString of(const std::vector<AppsPlanEntry>& entries);
    // Of the checked applications with their selected leftovers. An installer's application whose
    // leftovers were not searched yet may bring some to the Trash, so it reads as mixed.
    static QString ofChecked(const AppsModel& model);
};

} // namespace vuzavo
