#pragma once

#include <QObject>

namespace vuzavo {

// The screen model of the Disk Lens module. The module is not built yet: the model holds
// no state, chooses nothing and starts no work.
class DiskLensModel : public QObject {
    Q_OBJECT
public:
    DiskLensModel() = default;
};

} // namespace vuzavo
