#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class DrivesModel;

// The Drives screen; the module is not built yet, so it says so.
class DrivesView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit DrivesView(DrivesModel& model, QWidget* parent = nullptr)
        : PlaceholderScreen(AppModule::drives, parent), model_(model) {}

    DrivesModel& model() const { return model_; }

private:
    DrivesModel& model_;
};

} // namespace vuzavo
