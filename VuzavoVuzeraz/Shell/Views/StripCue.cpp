/*
 * Draws the fading bands and chevrons that show a scrolling area holds more than it displays. The
 * widget sits over the area's viewport as its sibling and hands the scroll bar's value and maximum
 * to the free paint function, which decides which edges to mark. Scroll bar signals ask for a
 * repaint, while an event filter on the viewport keeps the widget's place and, on show, ties it to
 * the enclosing scrolling areas.
 */
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

namespace vuzavo {

void stripcue::paint(QPainter& p, const QRectF& area, double offset, double hidden, Qt::Orientation orientation) {
    if (hidden <= 0.5) return;
    const bool sideways = orientation == Qt::Horizontal;
    auto cue = [&](bool trailing) {
        // A list 60 high gets bands of min(26, 20) = 20, so the two together leave at least a
        // third of the height clear.
        const double depth = sideways ? fade : std::min(listFade, area.height() / 3);
        QRectF band;
        if (sideways) {
            band = trailing ? QRectF(area.right() - depth, area.top(), depth, area.height())
                            : QRectF(area.left(), area.top(), depth, area.height());
        } else {
            band = trailing ? QRectF(area.left(), area.bottom() - depth, area.width(), depth)
                            : QRectF(area.left(), area.top(), area.width(), depth);
        }
        QLinearGradient ground(band.topLeft(), sideways ? band.topRight() : band.bottomLeft());
        const QColor night = paint::colour(Theme::night, 0.92);
        // The gradient runs left to right or top to bottom whichever edge is drawn, so the stops
        // swap to keep the dark end outermost.
        ground.setColorAt(trailing ? 0 : 1, Qt::transparent);
        ground.setColorAt(trailing ? 1 : 0, night);
        p.fillRect(band, ground);
        const double side = 14;
        QRectF symbol;
        QString name;
        if (sideways) {
            symbol = QRectF(trailing ? band.right() - side - 2 : band.left() + 2, band.center().y() - side / 2, side,
                            side);
            name = trailing ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left");
        } else {
            symbol = QRectF(band.center().x() - side / 2, trailing ? band.bottom() - side - 1 : band.top() + 1, side,
                            side);
            name = trailing ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
        }
        drawSymbol(p, symbol, name, paint::white(0.8), SymbolWeight::semibold);
    };
    // The half point of slack ignores a tiny remainder at either end. With 100 hidden, an offset
    // of 0 marks only the trailing edge, 40 marks both and 100 only the leading one.
    if (offset > 0.5) cue(false);
    if (offset < hidden - 0.5) cue(true);
}

StripCue::StripCue(QAbstractScrollArea* area, Qt::Orientation orientation)
    : QWidget(area), area_(area), orientation_(orientation) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    area_->viewport()->installEventFilter(this);
    connect(bar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(bar(), &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    follow();
}

void StripCue::setInsets(std::function<QMarginsF()> insets) {
    insets_ = std::move(insets);
    update();
}

QRectF StripCue::cueArea() const { return insets_ ? QRectF(rect()).marginsRemoved(insets_()) : QRectF(rect()); }

QScrollBar* StripCue::bar() const {
    return orientation_ == Qt::Horizontal ? area_->horizontalScrollBar() : area_->verticalScrollBar();
}

StripCue::Edges StripCue::edges() const {
    const QScrollBar* bar = this->bar();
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
            // Each show of the viewport walks this chain again; the unique connection keeps a bar
            // already tied from asking for several updates per scroll.
            for (const QScrollBar* bar : {enclosing->verticalScrollBar(), enclosing->horizontalScrollBar()})
                connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        }
    }
}

bool StripCue::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show) follow();
    if (event->type() == QEvent::Show) watchEnclosingAreas();
    // The base class returns false, so the viewport still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void StripCue::paintEvent(QPaintEvent*) {
    const QScrollBar* bar = this->bar();
    if (bar->maximum() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (orientation_ == Qt::Vertical) {
        stripcue::paint(p, cueArea(), bar->value(), bar->maximum(), Qt::Vertical);
        return;
    }
    // Only the rows that can be seen: the chevrons in their middle.
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty()) return;
    // Full width keeps the fades at the strip's own ends, while the height is the visible part: if
    // rows 60 to 99 of a strip show, the area starts at 60, is 40 high and puts the chevrons at
    // 80.
    stripcue::paint(p, QRectF(0, seen.top(), width(), seen.height()), bar->value(), bar->maximum());
}

} // namespace vuzavo
