#pragma once

#include "VuzavoVuzeraz/Drives/WarpClock.h"

#include <QWidget>

#include <optional>

namespace vuzavo {

class BackdropView;
class DrivesModel;
class DrivesReadout;
class DrivesStatus;
class FrameTicker;
class TimerHandle;

// The left-hand stage of the Drives screen: the backdrop, the warp aimed at the model's stage
// (drawn on the window's frames, at the idle rate while nothing races), the readout at the warp's
// centre, the status card at the bottom and the notice at the top; a finished test or erase
// flashes a shock over it all.
class DrivesHero : public QWidget {
    Q_OBJECT
public:
    explicit DrivesHero(DrivesModel& model, QWidget* parent = nullptr);
    ~DrivesHero() override;

    const WarpClock& clock() const { return clock_; }
    WarpClock& clock() { return clock_; }
    DrivesReadout* readout() const { return readout_; }
    DrivesStatus* status() const { return status_; }
    QWidget* canvas() const { return canvas_; }
    const FrameTicker& ticker() const;
    // The moment (monotonic seconds) of the running completion flash.
    std::optional<double> shock() const { return shock_; }

    // Sets the clock's targets and marks from the model.
    void aim();
    // Follows the model: aims on a change of stage, run, erase progress or selection, flashes on
    // a new completion, lays out the notice.
    void refresh();
    // The notice shown at the top, if any.
    QString noticeText() const;

    // The lens strength for a clock speed: (speed − 0.62) / 0.3 within 0...1.
    static double lensStrength(double speed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Seen;
    void layoutParts();
    void flash();

    DrivesModel& model_;
    WarpClock clock_;
    BackdropView* backdrop_;
    QWidget* canvas_;
    DrivesReadout* readout_;
    DrivesStatus* status_;
    QWidget* notice_;
    std::optional<double> shock_;
    std::unique_ptr<Seen> seen_;
};

} // namespace vuzavo
