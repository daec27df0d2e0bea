#pragma once

#include <QObject>

namespace vuzavo {

// The screen model of the Drives module. The module is not built yet: the model holds
// no state, chooses nothing and starts no work.
class DrivesModel : public QObject {
    Q_OBJECT
public:
    DrivesModel() = default;
};

} // namespace vuzavo
