#pragma once

#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace vuzavo {

class FrameTicker;
class PointerState;

// The plain swirl for a scan phase: idles slowly when ready, spins up while scanning, races while
// cleaning and calms down when clean. Redrawn on every frame while shown.
class DaziruView : public QWidget {
    Q_OBJECT
public:
    explicit DaziruView(ScanPhase phase, QWidget* parent = nullptr);

    ScanPhase phase() const { return phase_; }
    void setPhase(ScanPhase phase);
    const DaziruClock& clock() const { return clock_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScanPhase phase_;
    DaziruClock clock_;
    FrameTicker* ticker_;
};

// The large interactive swirl: the byte readout in its eye, the progress arc, a tilt toward the
// pointer and a shock wave when cleaning ends. Its clock is the main one.
class DaziruStageCore : public QWidget {
    Q_OBJECT
public:
    DaziruStageCore(PointerState& pointer, QWidget* parent = nullptr);

    ScanPhase phase() const { return phase_; }
    std::int64_t bytes() const { return bytes_; }
    double progress() const { return progress_; }
    const DaziruClock& clock() const { return clock_; }

    void setPhase(ScanPhase phase);
    void setBytes(std::int64_t bytes);
    void setProgress(double progress);

    // The caption key of the readout for a phase: "readout.<phase>".
    static QString readoutKey(ScanPhase phase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();
    void paintReadout(QPainter& painter, QPointF centre, double eye);

    PointerState& pointer_;
    ScanPhase phase_ = ScanPhase::ready;
    std::int64_t bytes_ = 0;
    double progress_ = 0;
    DaziruClock clock_;
    FrameTicker* ticker_;
    // The number's glow, made again only when the number or the size changes.
    QImage glow_;
    QString glowText_;
    double glowSize_ = 0;
};

} // namespace vuzavo
