#include "VuzavoVuzeraz/Cleanup/Views/DetailHeader.h"

#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

QFont headerTitleFont() { return paint::font(19, QFont::DemiBold, paint::Design::rounded); }
QFont selectionLineFont() { return paint::font(11.5, QFont::Normal, paint::Design::monospaced); }

} // namespace

DetailHeader::DetailHeader(QWidget* back, QWidget* parent) : QWidget(parent), back_(back) {
    back->setParent(this);
    const double titleHeight = paint::lineHeight(headerTitleFont());
    const double lineHeight = paint::lineHeight(selectionLineFont());
    setFixedHeight(int(std::ceil(std::max(30.0, titleHeight + 3 + lineHeight))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DetailHeader::setContent(const QString& symbol, const QString& title, const QString& line) {
    symbol_ = symbol;
    title_ = title;
    line_ = line;
    update();
}

void DetailHeader::resizeEvent(QResizeEvent*) { back_->move(0, (height() - back_->height()) / 2); }

void DetailHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double x = back_->width() + 11;
    const double room = std::max(0.0, width() - x);
    const QFont tf = headerTitleFont();
    const QFont lf = selectionLineFont();
    const double titleHeight = paint::lineHeight(tf);
    const double lineHeight = paint::lineHeight(lf);
    const double top = (height() - titleHeight - 3 - lineHeight) / 2;
    const double box = paint::symbolBox(14);
    const QRectF icon(x, top + titleHeight / 2 - box / 2, box, box);
    drawSymbol(p, icon, symbol_, paint::gradient(Theme::spectrumDiagonal(), icon), SymbolWeight::semibold);
    const paint::FittedText title = paint::fit(title_, tf, std::max(0.0, room - box - 7), 0.7);
    p.setFont(title.font);
    p.setPen(Qt::white);
    p.drawText(QRectF(x + box + 7, top, title.width + 1, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title.text);
    p.setFont(lf);
    p.setPen(paint::colour(Theme::cyan, 0.9));
    p.drawText(QRectF(x, top + titleHeight + 3, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(lf).elidedText(line_, Qt::ElideRight, room));
}

} // namespace vuzavo
