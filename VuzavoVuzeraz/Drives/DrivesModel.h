#pragma once

#include <QObject>

namespace vuzavo {

// The screen model of the Drives module. Until the screens are built it only lists the drives
// once, the first time the screen is shown, and writes what it found as log lines.
class DrivesModel : public QObject {
    Q_OBJECT
public:
    DrivesModel() = default;

    // Starts the listing on a worker thread the first time it is called; later calls do nothing.
    // Writes `drives: <id> "<name>" <connection> <reason or erasable>` per volume, or
    // `drives: listing failed: <message>`; a finished listing ends with `drives: listed <count>`.
    void listOnce();
    bool listingStarted() const { return started_; }

private:
    bool started_ = false;
};

} // namespace vuzavo
