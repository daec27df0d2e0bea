#pragma once

#include "VuzavoVuzeraz/Shell/ScanPhase.h"

#include <QWidget>

namespace vuzavo {

class DaziruView;

// A small swirl in a square with a figure in its middle. Each one turns on a clock of its own;
// the phase only chooses the swirl's look.
class MiniDaziru : public QWidget {
    Q_OBJECT
public:
    // Takes `center` as its child and keeps it centred on top of the swirl.
    MiniDaziru(ScanPhase phase, int size, QWidget* center, QWidget* parent = nullptr);

    ScanPhase phase() const;
    void setPhase(ScanPhase phase);
    QWidget* center() const { return center_; }
    DaziruView* swirl() const { return swirl_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeCenter();

    DaziruView* swirl_;
    QWidget* center_;
};

} // namespace vuzavo
