#pragma once

#include <QMarginsF>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QPainter;
class QRectF;
class QScrollBar;

namespace vuzavo {

// The cue of a strip that shows only part of what it holds (chips, cards, a sheet's rows): each
// edge something lies beyond fades out under a chevron pointing that way. `offset` is how far the
// strip is scrolled, `hidden` how much of it lies outside `area` in all. A list that scrolls up and
// down fades over a shorter band, about a row's height, so a short list keeps rows to read.
namespace stripcue {
constexpr double fade = 34;
constexpr double listFade = 26;
void paint(QPainter& painter, const QRectF& area, double offset, double hidden,
           Qt::Orientation orientation = Qt::Horizontal);
} // namespace stripcue

// The strip cue laid over a scrolling area's viewport, following its place, its size and its scroll
// bar: sideways for a strip, up and down for a list. Where an enclosing area (a sheet's body)
// shows only part of a strip's height, the chevrons sit in the middle of that part and follow it
// as it scrolls. Clicks pass through to what lies beneath.
class StripCue : public QWidget {
    Q_OBJECT
public:
    // Which edges have content beyond them (and show the cue): left and right, or top and foot.
    struct Edges {
        bool leading = false;
        bool trailing = false;
        bool operator==(const Edges&) const = default;
    };

    explicit StripCue(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Horizontal);

    Edges edges() const;
    // Room at the edges of the viewport the cue keeps clear (rows the content holds in place),
    // asked for at each paint.
    void setInsets(std::function<QMarginsF()> insets);
    // Where the cue stands, in its area's viewport: all of it less the insets.
    QRectF cueArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    // Repaints whole when an enclosing area scrolls, so the chevrons move to the new middle.
    void watchEnclosingAreas();

    QScrollBar* bar() const;

    QAbstractScrollArea* area_;
    Qt::Orientation orientation_;
    std::function<QMarginsF()> insets_;
};

} // namespace vuzavo
