#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QScrollArea;

namespace vuzavo {

// The base of lists that draw only what is in view themselves (cards, rows, tiles): no frame, no
// visible scroll bars, a transparent viewport, the content's height as the scroll range, and the
// pointer's position for hover looks. Subclasses paint the viewport and take its clicks.
//
// A list that gives key stops (its rows and buttons, in drawn order) is reached with the keyboard
// by one rule every list keeps: Tab enters it on a current stop drawn with the focus ring and the
// next Tab leaves it; the arrows move the stop as the stops are drawn (Up and Down to the line
// above or below, keeping the column as near as it goes; Left and Right to the neighbour in the
// same line, never out of it; Page Up and Page Down a screenful that way; Home and End to the
// ends) and keep it in view, Space toggles a row's mark and Return opens the row; on a button
// both keys press it as a click would.
class PaintedList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // One place the keyboard can press, in content coordinates (unscrolled): the ring's rectangle,
    // the point Return clicks (a row: where a click opens it) and, on a row, the point Space
    // clicks to toggle its mark. A row without a mark (one that cannot be chosen) takes no Space.
    enum class StopKind { button, row };
    struct KeyStop {
        QRectF rect;
        QPointF press;
        StopKind kind = StopKind::button;
        std::optional<QPointF> mark;
    };
    // Which key pressed a stop.
    enum class StopKey { space, enter };

    explicit PaintedList(QWidget* parent = nullptr);

    // The keyboard's current stop, as given now; none before the keyboard entered the list.
    std::optional<KeyStop> currentStop() const;

    // Where the pointer is over the viewport; far outside when it is not.
    QPointF hover() const { return hover_; }
    double scrollOffset() const;
    // The tooltip of what is painted under a point of the viewport (empty: none); shown when the
    // pointer rests there.
    virtual QString toolTipAt(QPointF) const { return {}; }

protected:
    // The stops in drawn order (by count and place, since a list may hold thousands of rows); a
    // list without stops keeps the scroll area's keys.
    virtual std::size_t keyStopCount() const { return 0; }
    virtual KeyStop keyStop(std::size_t) const { return {}; }
    // What Space and Return do on a stop: by default the list's own click at the key's point.
    virtual void pressStop(std::size_t index, StopKey key);
    // A stop's name, for lists whose stops change place when they are made again: after
    // `findStopAgain` the current stop is the one of the same name (else the same place).
    virtual QString keyStopLabel(std::size_t) const { return {}; }
    // Whether the list has nothing for the keyboard to stop at (it is empty, or it only scrolls):
    // focused, the list is one stop and its ring goes round the whole of it.
    virtual bool offersNoStop() const { return keyStopCount() == 0; }
    void findStopAgain();
    std::optional<std::size_t> currentStopIndex() const;
    // Makes a stop the current one and keeps it in view (the keyboard coming back to a row).
    void setCurrentStop(std::size_t index);
    // Lists with key stops call this once made: they take the focus from Tab and clicks.
    void takeKeyStops();
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Sets the scroll range for content of this height.
    void setContentHeight(double height);
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void moveStop(int step);
    void movePage(bool down);
    void revealInScrollingAncestors(QRect shown);
    // Every stop's rectangle, read once for a move (a list may give its stops at some cost).
    std::vector<QRectF> stopRects() const;
    // The stop an arrow leads to from `here`, by the stops' rectangles; none at an edge.
    static std::optional<std::size_t> stopToward(const std::vector<QRectF>& rects, std::size_t here, int key);

    QPointF hover_{-1e6, -1e6};
    // The current stop by its place among the stops; the lists keep their stops in a steady order
    // while nothing changes, and a change that shortens them moves it to the last one.
    std::optional<std::size_t> stop_;
    QString stopLabel_;
};

// A scroll area without frame, bars or background around content of a fixed height, shown
// `height` points high (sheets' lists that size themselves arithmetically); it takes the keyboard
// only while the content runs past it (ScrollFocus), and a fade with a chevron at either end says
// that rows lie beyond it (StripCue).
QScrollArea* plainScrollArea(QWidget* content, double height);

} // namespace vuzavo
