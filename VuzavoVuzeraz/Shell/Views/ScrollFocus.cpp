#include "VuzavoVuzeraz/Shell/Views/ScrollFocus.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace vuzavo {

namespace {

// Drawn over the area and its content, and never in the way of the pointer.
class Ring : public QWidget {
public:
    Ring(QScrollArea* area) : QWidget(area), area_(area) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!area_->hasFocus()) return;
        QPainter p(this);
        paint::focusRing(p, QRectF(rect()), 10, 1);
    }

private:
    QScrollArea* area_;
};

} // namespace

ScrollFocus::ScrollFocus(QScrollArea* area) : QObject(area), area_(area), ring_(new Ring(area)) {
    area_->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollFocus::follow);
    connect(area_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollFocus::follow);
    follow();
}

void ScrollFocus::follow() {
    const bool runsPast = area_->verticalScrollBar()->maximum() > 0 || area_->horizontalScrollBar()->maximum() > 0;
    area_->setFocusPolicy(runsPast ? Qt::StrongFocus : Qt::NoFocus);
    ring_->setGeometry(area_->rect());
    ring_->raise();
    ring_->update();
}

bool ScrollFocus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
        if (watched == area_) follow();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        ring_->update();
        break;
    case QEvent::KeyPress: {
        // A key that a focused widget inside left alone passes the area by to what holds it: the
        // area scrolls only while it has the focus itself, never away from a focused field.
        if (watched == area_ && !area_->hasFocus()) {
            event->ignore();
            return true;
        }
        // The area scrolls by the arrows and the page keys itself; Home and End reach its ends.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (watched != area_ || !plain || (key->key() != Qt::Key_Home && key->key() != Qt::Key_End)) break;
        QScrollBar* bar = area_->verticalScrollBar();
        bar->setValue(key->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vuzavo
