#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class FullCareModel;

// The Full Care screen; the module is not built yet, so it says so.
class FullCareView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit FullCareView(FullCareModel& model, QWidget* parent = nullptr)
        : PlaceholderScreen(AppModule::fullCare, parent), model_(model) {}

    FullCareModel& model() const { return model_; }

private:
    FullCareModel& model_;
};

} // namespace vuzavo
