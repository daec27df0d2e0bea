#pragma once

#include "VuzavoVuzeraz/FullCare/FullCareContributor.h"

#include <QObject>

namespace vuzavo {

// The screen model of the Clutter module. The module is not built yet: the model holds
// no state, chooses nothing and starts no work.
class ClutterModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    ClutterModel() = default;

    AppModule fullCareModule() const override { return AppModule::clutter; }
};

} // namespace vuzavo
