#pragma once

#include <QScrollArea>

class QHBoxLayout;
class QPainter;
class QRectF;

namespace vuzavo {

class ArrowStrip;

// The cue of a strip that shows only part of what it holds (chips, cards): each edge something
// lies beyond fades out under a chevron pointing that way. `offset` is how far the strip is
// scrolled, `hidden` how much of it lies outside `area` in all.
namespace stripcue {
constexpr double fade = 34;
void paint(QPainter& painter, const QRectF& area, double offset, double hidden);
} // namespace stripcue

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
    struct Cues {
        bool leading = false;
        bool trailing = false;
        bool operator==(const Cues&) const = default;
    };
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
    QWidget* cue_;
    QHBoxLayout* layout_;
    ArrowStrip* arrows_;
};

} // namespace vuzavo
