#pragma once

#include "VuzavoVuzeraz/FullCare/FullCareContributor.h"

#include <QObject>

namespace vuzavo {

// The screen model of the Applications module. The module is not built yet: the model holds
// no state, chooses nothing and starts no work.
class AppsModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    AppsModel() = default;

    AppModule fullCareModule() const override { return AppModule::applications; }
};

} // namespace vuzavo
