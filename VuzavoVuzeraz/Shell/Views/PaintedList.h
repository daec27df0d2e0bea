#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QString>

class QScrollArea;

namespace vuzavo {

// The base of lists that draw only what is in view themselves (cards, rows, tiles): no frame, no
// visible scroll bars, a transparent viewport, the content's height as the scroll range, and the
// pointer's position for hover looks. Subclasses paint the viewport and take its clicks.
class PaintedList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PaintedList(QWidget* parent = nullptr);

    // Where the pointer is over the viewport; far outside when it is not.
    QPointF hover() const { return hover_; }
    double scrollOffset() const;
    // The tooltip of what is painted under a point of the viewport (empty: none); shown when the
    // pointer rests there.
    virtual QString toolTipAt(QPointF) const { return {}; }

protected:
    // Sets the scroll range for content of this height.
    void setContentHeight(double height);
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPointF hover_{-1e6, -1e6};
};

// A scroll area without frame, bars or background around content of a fixed height, shown
// `height` points high (sheets' lists that size themselves arithmetically).
QScrollArea* plainScrollArea(QWidget* content, double height);

} // namespace vuzavo
