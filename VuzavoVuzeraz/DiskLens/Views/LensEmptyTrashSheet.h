#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

namespace vuzavo {

class GlowButton;

// "Empty the Trash?": what the Trash holds; confirming only with something readable in it, and
// never by Return.
class LensEmptyTrashSheet : public ModuleSheet {
    Q_OBJECT
public:
    LensEmptyTrashSheet(QWidget* host, DiskLensModel& model, TrashBin::Contents contents);
    GlowButton* confirmButton() const { return confirm_; }

private:
    GlowButton* confirm_;
};

} // namespace vuzavo
