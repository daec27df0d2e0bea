#include "VuzavoVuzeraz/Shell/Views/StripCue.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

namespace vuzavo {

void stripcue::paint(QPainter& p, const QRectF& area, double offset, double hidden) {
    if (hidden <= 0.5) return;
    auto cue = [&](bool trailing) {
        const QRectF band = trailing ? QRectF(area.right() - fade, area.top(), fade, area.height())
                                     : QRectF(area.left(), area.top(), fade, area.height());
        QLinearGradient ground(band.topLeft(), band.topRight());
        const QColor night = paint::colour(Theme::night, 0.92);
        ground.setColorAt(trailing ? 0 : 1, Qt::transparent);
        ground.setColorAt(trailing ? 1 : 0, night);
        p.fillRect(band, ground);
        const double side = 14;
        const QRectF symbol(trailing ? band.right() - side - 2 : band.left() + 2, band.center().y() - side / 2, side,
                            side);
        drawSymbol(p, symbol, trailing ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"),
                   paint::white(0.8), SymbolWeight::semibold);
    };
    if (offset > 0.5) cue(false);
    if (offset < hidden - 0.5) cue(true);
}

StripCue::StripCue(QAbstractScrollArea* area) : QWidget(area), area_(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    area_->viewport()->installEventFilter(this);
    const QScrollBar* bar = area_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(bar, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    follow();
}

StripCue::Edges StripCue::edges() const {
    const QScrollBar* bar = area_->horizontalScrollBar();
    if (bar->maximum() <= 0) return {};
    return {bar->value() > 0, bar->value() < bar->maximum()};
}

void StripCue::follow() {
    setGeometry(area_->viewport()->geometry());
    raise();
}

void StripCue::watchEnclosingAreas() {
    for (QWidget* at = area_->parentWidget(); at; at = at->parentWidget()) {
        if (auto* enclosing = qobject_cast<QAbstractScrollArea*>(at)) {
            for (const QScrollBar* bar : {enclosing->verticalScrollBar(), enclosing->horizontalScrollBar()})
                connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        }
    }
}

bool StripCue::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show) follow();
    if (event->type() == QEvent::Show) watchEnclosingAreas();
    return QWidget::eventFilter(watched, event);
}

void StripCue::paintEvent(QPaintEvent*) {
    const QScrollBar* bar = area_->horizontalScrollBar();
    if (bar->maximum() <= 0) return;
    // Only the rows that can be seen: the chevrons in their middle.
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    stripcue::paint(p, QRectF(0, seen.top(), width(), seen.height()), bar->value(), bar->maximum());
}

} // namespace vuzavo
