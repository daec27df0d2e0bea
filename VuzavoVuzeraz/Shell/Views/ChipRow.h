#pragma once

#include "VuzavoVuzeraz/Shell/Views/StripCue.h"

#include <QScrollArea>

class QHBoxLayout;

namespace vuzavo {

class ArrowStrip;

// A strip of filter chips that scrolls sideways (by the wheel, or to the chip that takes the
// keyboard focus) without a scroll bar when it is wider than the column; an edge with chips
// beyond it shows the strip cue. The selected chip is brought into view whole, clear of the cues,
// when it is chosen and when the strip is resized or laid out again. The chips take the
// keyboard, not the strip: Left and Right go along them, Up and Down stay.
class ChipRow : public QScrollArea {
    Q_OBJECT
public:
    explicit ChipRow(QWidget* parent = nullptr);

    // Which edges have chips beyond them (and show the cue).
    using Cues = StripCue::Edges;
    Cues cues() const;

    // Takes the widget (a chip or a divider) at the end of the strip.
    void add(QWidget* item);
    // Points between two items (6 unless set).
    void setSpacing(int spacing);
    // Removes and deletes every item.
    void clear();
    int itemCount() const;
    QWidget* item(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revealSelected();

    QWidget* strip_;
    StripCue* cue_;
    QHBoxLayout* layout_;
    ArrowStrip* arrows_;
};

} // namespace vuzavo
