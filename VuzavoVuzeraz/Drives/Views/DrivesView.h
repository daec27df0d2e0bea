#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class DrivesModel;

// The Drives screen; its views are not built yet, so it says so. Shown, it starts the model
// (the first time: watching the volumes, listing, the launch hooks).
class DrivesView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit DrivesView(DrivesModel& model, QWidget* parent = nullptr)
        : PlaceholderScreen(AppModule::drives, parent), model_(model) {}

    DrivesModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    DrivesModel& model_;
};

} // namespace vuzavo
