#include "VuzavoVuzeraz/Protection/Views/ProtectionListBase.h"

#include <QMouseEvent>
#include <QPainter>

namespace vuzavo {

ProtectionListBase::ProtectionListBase(ProtectionModel& model, QWidget* parent) : PaintedList(parent), model_(model) {}

void ProtectionListBase::refresh() {
    elements_.clear();
    height_ = build(elements_, viewport()->width());
    setContentHeight(height_);
    viewport()->update();
}

void ProtectionListBase::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

void ProtectionListBase::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    double offset = scrollOffset();
    QRectF visible(0, offset, viewport()->width(), viewport()->height());
    QPointF pointer = hover() + QPointF(0, offset);
    for (const Element& element : elements_) {
        if (!element.paint || !element.rect.intersects(visible)) continue;
        painter.save();
        painter.translate(0, -offset);
        element.paint(painter, element.rect, element.rect.contains(pointer));
        painter.restore();
    }
}

bool ProtectionListBase::clickAt(QPointF point) {
    QPointF content = point + QPointF(0, scrollOffset());
    for (auto element = elements_.rbegin(); element != elements_.rend(); ++element) {
        if (element->click && element->rect.contains(content)) {
            auto action = element->click; // the action may rebuild the elements
            action();
            return true;
        }
    }
    return false;
}

void ProtectionListBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

} // namespace vuzavo
