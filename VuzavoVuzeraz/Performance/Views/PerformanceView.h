#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class PerformanceModel;

// The Performance screen; the module is not built yet, so it says so.
class PerformanceView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit PerformanceView(PerformanceModel& model, QWidget* parent = nullptr) : PlaceholderScreen(AppModule::performance, parent), model_(model) {}

    PerformanceModel& model() const { return model_; }

private:
    PerformanceModel& model_;
};

} // namespace vuzavo
