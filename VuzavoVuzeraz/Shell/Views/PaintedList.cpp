#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vuzavo {

PaintedList::PaintedList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
}

double PaintedList::scrollOffset() const { return verticalScrollBar()->value(); }

void PaintedList::setContentHeight(double height) {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void PaintedList::scrollContentsBy(int, int) { viewport()->update(); }

void PaintedList::mouseMoveEvent(QMouseEvent* event) {
    hover_ = event->position();
    viewport()->update();
}

void PaintedList::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    hover_ = QPointF(-1e6, -1e6);
    viewport()->update();
}

bool PaintedList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QScrollArea* plainScrollArea(QWidget* content, double height) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    scroll->setFixedHeight(int(std::ceil(height)));
    return scroll;
}

} // namespace vuzavo
