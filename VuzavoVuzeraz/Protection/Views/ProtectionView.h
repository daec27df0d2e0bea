#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class ProtectionModel;

// The Protection screen; the module is not built yet, so it says so.
class ProtectionView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ProtectionView(ProtectionModel& model, QWidget* parent = nullptr) : PlaceholderScreen(AppModule::protection, parent), model_(model) {}

    ProtectionModel& model() const { return model_; }

private:
    ProtectionModel& model_;
};

} // namespace vuzavo
