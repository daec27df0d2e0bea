#pragma once

#include "VuzavoVuzeraz/Shell/FullCareContributor.h"

#include <QObject>

namespace vuzavo {

// The screen model of the Protection module. The module is not built yet: the model holds
// no state, chooses nothing and starts no work.
class ProtectionModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    ProtectionModel() = default;

    AppModule fullCareModule() const override { return AppModule::protection; }
};

} // namespace vuzavo
