/*
 * A rounded translucent panel with an optional header, a symbol and a caption, above one content
 * widget. The constructor builds the layout once; afterwards only the tint can change, and that
 * repaints the symbol alone. The panel's ground is painted through a stored picture, apart from
 * the children above it.
 */
#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"

#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vuzavo {

DetailCard::DetailCard(const QString& titleKey, const QString& symbol, const QColor& tint, QWidget* content,
                       QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), content_(content), tint_(tint),
      ground_(std::make_unique<paint::WidgetPicture>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Without a title there is no header at all, so a symbol passed with an empty key isn't shown.
    if (!titleKey.isEmpty()) {
        auto* header = new QHBoxLayout;
        header->setSpacing(5);
        if (!symbol.isEmpty()) {
            double box = paint::symbolBox(9.5);
            // The tint is read through `this` at each paint, so setTint() needs only an update.
            // The symbol name is copied, because the reference may not outlive the constructor.
            symbol_ = new PaintedWidget(QSize(int(box), int(box)), [this, symbol](QPainter& p, const QRectF& r) {
                drawSymbol(p, r, symbol, tint_, SymbolWeight::bold);
            });
            header->addWidget(symbol_);
        }
        header->addWidget(new Caption(titleKey, paint::white(0.6)), 1);
        column->addLayout(header);
    }
    // The stretch gives the content all the height the header leaves.
    if (content) column->addWidget(content, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Defined here, where WidgetPicture is a complete type, as the unique_ptr needs to delete it.
DetailCard::~DetailCard() = default;

// The scroll area takes ownership of `content`; it has no parent itself until the caller places
// it.
QScrollArea* DetailCard::scrolling(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content follows the viewport's width. With the horizontal bar off, content with a larger
    // minimum width is cut at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 3px; min-height: 18px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    return scroll;
}

void DetailCard::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    // The symbol is missing when the card was built without a title or symbol name.
    if (symbol_) symbol_->update();
}

void DetailCard::paintEvent(QPaintEvent*) {
    // Drawn once per size: the card repaints under its chart on every sample.
    QPainter p(this);
    ground_->draw(p, *this, [this](QPainter& q) {
        QRectF r = rect();
        q.fillPath(paint::roundedRect(r, 14), paint::white(0.05));
        paint::strokeInside(q, r, 14, paint::white(0.09), 1);
    });
}

} // namespace vuzavo
