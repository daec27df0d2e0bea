#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class AppsModel;

// The Applications screen; the module is not built yet, so it says so.
class ApplicationsView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ApplicationsView(AppsModel& model, QWidget* parent = nullptr) : PlaceholderScreen(AppModule::applications, parent), model_(model) {}

    AppsModel& model() const { return model_; }

private:
    AppsModel& model_;
};

} // namespace vuzavo
