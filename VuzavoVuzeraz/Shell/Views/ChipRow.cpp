#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"

#include "VuzavoVuzeraz/Shell/Views/ArrowStrip.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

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

namespace {

// Paints the row's cues over its chips; clicks pass through to the chips beneath.
class StripCue : public QWidget {
public:
    explicit StripCue(ChipRow* row) : QWidget(row), row_(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QScrollBar* bar = row_->horizontalScrollBar();
        if (bar->maximum() <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        stripcue::paint(p, rect(), bar->value(), bar->maximum());
    }

private:
    ChipRow* row_;
};

} // namespace

ChipRow::ChipRow(QWidget* parent)
    : QScrollArea(parent), strip_(new QWidget), cue_(new StripCue(this)), layout_(new QHBoxLayout(strip_)),
      arrows_(new ArrowStrip(ArrowStrip::Axis::horizontal, this)) {
    setFrameShape(QFrame::NoFrame);
    // Nothing to do for a key here: the strip scrolls to the chip that takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    layout_->setContentsMargins(0, 2, 0, 2);
    layout_->setSpacing(6);
    layout_->addStretch(1);
    setWidget(strip_);
    // The strip lies on the screen's backdrop: nothing behind the chips is filled.
    viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    setFixedHeight(Chip::fixedHeight + 4);
    auto* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, cue_, qOverload<>(&QWidget::update));
    connect(bar, &QScrollBar::rangeChanged, cue_, qOverload<>(&QWidget::update));
    // A strip laid out again (chips added, renamed or shown) keeps the chosen chip in view, once
    // the chips have their new places.
    connect(bar, &QScrollBar::rangeChanged, this, &ChipRow::revealSelected, Qt::QueuedConnection);
    cue_->raise();
}

ChipRow::Cues ChipRow::cues() const {
    const QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= 0) return {};
    return {bar->value() > 0, bar->value() < bar->maximum()};
}

void ChipRow::add(QWidget* item) {
    layout_->insertWidget(layout_->count() - 1, item, 0, Qt::AlignVCenter);
    // A chip that takes the focus beyond the edge scrolls into view: every chip is reachable.
    item->installEventFilter(this);
    arrows_->add(item);
    // The strip lays the chosen chip (which may widen) out first; it is brought into view after.
    if (auto* chip = qobject_cast<Chip*>(item)) {
        connect(chip, &Chip::selectedChanged, this, [this](bool selected) {
            if (selected) QMetaObject::invokeMethod(this, &ChipRow::revealSelected, Qt::QueuedConnection);
        });
    }
}

void ChipRow::revealSelected() {
    for (int i = 0; i < itemCount(); ++i) {
        auto* chip = qobject_cast<Chip*>(item(i));
        if (chip && chip->isSelected() && !chip->isHidden()) {
            // Clear of the cue at either edge where the strip has room for that.
            const int margin = std::clamp((viewport()->width() - chip->width()) / 2, 0, int(stripcue::fade));
            ensureWidgetVisible(chip, margin, 0);
            return;
        }
    }
}

void ChipRow::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    cue_->setGeometry(viewport()->geometry());
    cue_->raise();
    revealSelected();
    QMetaObject::invokeMethod(this, &ChipRow::revealSelected, Qt::QueuedConnection);
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    // A chip given the focus only because its window became active does not pull the strip away
    // from the chosen chip; one reached by the keyboard comes into view.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        if (auto* item = qobject_cast<QWidget*>(watched)) ensureWidgetVisible(item, 8, 0);
    }
    return QScrollArea::eventFilter(watched, event);
}

void ChipRow::setSpacing(int spacing) { layout_->setSpacing(spacing); }

void ChipRow::clear() {
    while (layout_->count() > 1) {
        QLayoutItem* entry = layout_->takeAt(0);
        delete entry->widget();
        delete entry;
    }
}

int ChipRow::itemCount() const { return layout_->count() - 1; }

QWidget* ChipRow::item(int index) const { return layout_->itemAt(index)->widget(); }

void ChipRow::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace vuzavo
