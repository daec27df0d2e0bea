#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class PerformanceModel;

// The Performance screen; its views are not built yet, so it says so. Showing it starts the
// module's load, so scripted runs work already.
class PerformanceView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit PerformanceView(PerformanceModel& model, QWidget* parent = nullptr);

    PerformanceModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    PerformanceModel& model_;
};

} // namespace vuzavo
