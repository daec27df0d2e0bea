#pragma once

#include <QRect>
#include <QWidget>

class QScrollArea;

namespace vuzavo {

class MonitorView;

// The tray item's panel as a window of its own: a popup beside the item (or a point) that holds
// the panel's view, sized and placed for what the view shows now and placed again whenever it
// grows or shrinks (the thermal column, the battery row, the Trash panel), always inside the free
// area of the screen; the view scrolls when it is larger than that area. Escape and a click
// elsewhere close it.
class MonitorPopup : public QWidget {
    Q_OBJECT
public:
    // `item`: the tray item's rectangle on the screen, or nothing; `anchor`: the point the panel
    // opens at (the item's centre, else the pointer); `area`: the free area of the screen.
    MonitorPopup(MonitorView* view, QRect item, QPoint anchor, QRect area);

    // Where a panel showing `content` goes: centred on `anchor`'s column, below `item` (or the
    // anchor) in the upper half of `area` and above it in the lower half, inside `area`; `bar`
    // points wider or taller for each scroll bar it needs where the room is smaller than it.
    static QRect placement(QSize content, QRect item, QPoint anchor, QRect area, int bar);

    MonitorView* view() const { return view_; }
    QScrollArea* frame() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    MonitorView* view_;
    QScrollArea* frame_;
    QRect item_;
    QPoint anchor_;
    QRect area_;
};

} // namespace vuzavo
