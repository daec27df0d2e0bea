#include "VuzavoVuzeraz/Monitor/Views/MonitorPopup.h"

#include "VuzavoVuzeraz/Monitor/Views/MonitorView.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

// Less room than this beside the item, and the panel takes the whole area instead.
constexpr int leastRoom = 160;

} // namespace

MonitorPopup::MonitorPopup(MonitorView* view, QRect item, QPoint anchor, QRect area)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), view_(view), frame_(new QScrollArea), item_(item),
      anchor_(anchor), area_(area) {
    setObjectName(QStringLiteral("monitor-popup"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The popup itself is a plain widget, so Escape and a click outside reach the handling every
    // popup has; the frame inside only scrolls.
    frame_->setFrameShape(QFrame::NoFrame);
    frame_->setFocusPolicy(Qt::NoFocus);
    frame_->setWidget(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    view_->adjustSize();
    view_->installEventFilter(this);
    place();
}

QRect MonitorPopup::placement(QSize content, QRect item, QPoint anchor, QRect area, int bar) {
    // Below the item in the upper half of the area, above it in the lower half; the room on that
    // side is what the panel may take, unless that leaves next to nothing.
    const int top = item.isValid() ? item.top() : anchor.y();
    const int bottom = item.isValid() ? item.bottom() + 1 : anchor.y();
    const bool down = anchor.y() < area.center().y();
    QRect room = area;
    if (down)
        room.setTop(std::max(area.top(), bottom + 4));
    else
        room.setBottom(std::min(area.bottom(), top - 4 - 1));
    if (room.height() < std::min(area.height(), leastRoom)) room = area;

    QSize size = content;
    if (size.height() > room.height()) size = {size.width() + bar, room.height()};
    if (size.width() > room.width()) size = {room.width(), std::min(room.height(), size.height() + bar)};
    const int x =
        std::clamp(anchor.x() - size.width() / 2, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    const int y = down ? room.top() : std::max(room.top(), room.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

void MonitorPopup::place() {
    const int bar = frame_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frame_);
    setGeometry(placement(view_->size(), item_, anchor_, area_, bar));
}

bool MonitorPopup::eventFilter(QObject* watched, QEvent* event) {
    // The view sizes itself to what it shows; the popup follows.
    if (watched == view_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

} // namespace vuzavo
