#pragma once

#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace vuzavo {

class Halo;
class Spring;

// The circular tri-state mark of every selectable row and card: an empty ring (none), a gradient
// disc with a check mark (all) or with a minus (some). It only shows its fields.
class SelectionMark : public QWidget {
    Q_OBJECT
public:
    SelectionMark(SelectionState state = SelectionState::none, bool enabled = true, double size = 20,
                  QWidget* parent = nullptr);

    SelectionState state() const { return state_; }
    void setState(SelectionState state);
    bool isMarkEnabled() const { return enabled_; }
    void setMarkEnabled(bool enabled);
    double markSize() const { return size_; }
    void setMarkSize(double size);

    // What the mark shows when settled.
    bool showsDisc() const { return state_ != SelectionState::none; }
    QString symbol() const; // "checkmark", "minus" or empty
    double ringOpacity() const { return enabled_ ? 0.28 : 0.12; }
    double markOpacity() const { return enabled_ ? 1.0 : 0.6; }

    QSize sizeHint() const override;

    // Paints a settled mark into box (a square), glow included, for rows that draw many marks
    // themselves. presence (0...1) scales and fades the disc in, as the widget does.
    static void paintMark(QPainter& painter, const QRectF& box, SelectionState state, bool enabled,
                          double presence = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateGlow();

    SelectionState state_;
    bool enabled_;
    double size_;
    QString shownSymbol_;        // of the last state with a disc
    QString replacedSymbol_;     // fading out during a replacement
    Spring* presence_;           // disc: 0 gone ... 1 shown
    QVariantAnimation* replace_; // symbol replacement 0 ... 1
    Halo* halo_;
};

} // namespace vuzavo
