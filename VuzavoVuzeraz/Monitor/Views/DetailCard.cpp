#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"

#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

DetailCard::DetailCard(const QString& titleKey, const QString& symbol, const QColor& tint, QWidget* content,
                       QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (!titleKey.isEmpty()) {
        auto* header = new QHBoxLayout;
        header->setSpacing(5);
        if (!symbol.isEmpty()) {
            double box = paint::symbolBox(9.5);
            header->addWidget(new PaintedWidget(QSize(int(box), int(box)), [symbol, tint](QPainter& p, const QRectF& r) {
                drawSymbol(p, r, symbol, tint, SymbolWeight::bold);
            }));
        }
        header->addWidget(new Caption(titleKey, paint::white(0.6)), 1);
        column->addLayout(header);
    }
    if (content) column->addWidget(content, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DetailCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = rect();
    p.fillPath(paint::roundedRect(r, 14), paint::white(0.05));
    paint::strokeInside(p, r, 14, paint::white(0.09), 1);
}

} // namespace vuzavo
