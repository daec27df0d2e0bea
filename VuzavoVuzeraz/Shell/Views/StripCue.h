#pragma once

#include <QWidget>

class QAbstractScrollArea;
class QPainter;
class QRectF;

namespace vuzavo {

// The cue of a strip that shows only part of what it holds (chips, cards): each edge something
// lies beyond fades out under a chevron pointing that way. `offset` is how far the strip is
// scrolled, `hidden` how much of it lies outside `area` in all.
namespace stripcue {
constexpr double fade = 34;
void paint(QPainter& painter, const QRectF& area, double offset, double hidden);
} // namespace stripcue

// The strip cue laid over a sideways scrolling area's viewport, following its place, its size and
// its scroll bar. Where an enclosing area (a sheet's body) shows only part of the strip's height,
// the chevrons sit in the middle of that part and follow it as it scrolls. Clicks pass through to
// what lies beneath.
class StripCue : public QWidget {
public:
    // Which edges have content beyond them (and show the cue).
    struct Edges {
        bool leading = false;
        bool trailing = false;
        bool operator==(const Edges&) const = default;
    };

    explicit StripCue(QAbstractScrollArea* area);

    Edges edges() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    // Repaints whole when an enclosing area scrolls, so the chevrons move to the new middle.
    void watchEnclosingAreas();

    QAbstractScrollArea* area_;
};

} // namespace vuzavo
