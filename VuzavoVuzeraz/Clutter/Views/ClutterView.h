#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class ClutterModel;

// The Clutter screen; the module is not built yet, so it says so.
class ClutterView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ClutterView(ClutterModel& model, QWidget* parent = nullptr)
        : PlaceholderScreen(AppModule::clutter, parent), model_(model) {}

    ClutterModel& model() const { return model_; }

private:
    ClutterModel& model_;
};

} // namespace vuzavo
