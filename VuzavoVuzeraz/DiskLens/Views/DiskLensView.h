#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class DiskLensModel;

// The Disk Lens screen; the module is not built yet, so it says so.
class DiskLensView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit DiskLensView(DiskLensModel& model, QWidget* parent = nullptr) : PlaceholderScreen(AppModule::diskLens, parent), model_(model) {}

    DiskLensModel& model() const { return model_; }

private:
    DiskLensModel& model_;
};

} // namespace vuzavo
