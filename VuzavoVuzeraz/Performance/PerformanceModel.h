#pragma once

#include "VuzavoVuzeraz/Shell/FullCareContributor.h"

#include <QObject>

namespace vuzavo {

// The screen model of the Performance module. The module is not built yet: the model holds
// no state, chooses nothing and starts no work.
class PerformanceModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    PerformanceModel() = default;

    AppModule fullCareModule() const override { return AppModule::performance; }
};

} // namespace vuzavo
