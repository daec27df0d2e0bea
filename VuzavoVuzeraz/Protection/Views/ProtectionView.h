#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"

#include <QShowEvent>

namespace vuzavo {

// The Protection screen; until its views arrive it shows the placeholder card, and showing it
// starts the module's first scan.
class ProtectionView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ProtectionView(ProtectionModel& model, QWidget* parent = nullptr) : PlaceholderScreen(AppModule::protection, parent), model_(model) {}

    ProtectionModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override {
        PlaceholderScreen::showEvent(event);
        model_.startIfNeeded();
    }

private:
    ProtectionModel& model_;
};

} // namespace vuzavo
