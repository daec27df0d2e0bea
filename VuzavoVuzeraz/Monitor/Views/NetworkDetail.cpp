/*
 * Fills a page with tiles, a chart and a scrolling list of interfaces with their rates. setData()
 * derives everything from the given data into shown_, then passes the tiles and the chart on by
 * value or reference and has the list measure itself again. The list holds no rows of its own: its
 * callbacks read shown_ whenever they are called.
 */
#include "VuzavoVuzeraz/Monitor/Views/NetworkDetail.h"

#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailRows.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// A symbol and a rate, right-aligned in `box`.
void rate(QPainter& p, const QRectF& box, const QString& symbol, double value, const QColor& tint) {
    const QFont font = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
    QString shown = DetailPages::rateText(value);
    double textWidth = paint::textWidth(shown, font);
    double symbolSize = paint::symbolBox(9);
    // Lays out from the right edge: a text 60 wide and a symbol of 10 in a box ending at 130 put
    // the symbol at 130 - 60 - 5 - 10 = 55.
    double left = box.right() - textWidth - 5 - symbolSize;
    drawSymbol(p, QRectF(left, box.center().y() - symbolSize / 2, symbolSize, symbolSize), symbol, tint, SymbolWeight::heavy);
    p.setFont(font);
    p.setPen(paint::white(0.85));
    p.drawText(QRectF(box.right() - textWidth - 1, box.top(), textWidth + 1, box.height()), Qt::AlignRight | Qt::AlignVCenter, shown);
}

// An interface's row: name, then its download and upload rates.
void paintInterface(QPainter& p, const DetailPages::InterfaceRow& row, const QRectF& line) {
    const QFont name = paint::font(12, QFont::Medium, paint::Design::monospaced);
    p.setFont(name);
    p.setPen(paint::white(0.9));
    p.drawText(QRectF(line.left(), line.top(), 70, line.height()), Qt::AlignLeft | Qt::AlignVCenter, paint::elide(row.name, name, 70));
    rate(p, QRectF(line.right() - 130, line.top(), 130, line.height()), QStringLiteral("arrow.up"), row.up, paint::colour(Theme::magenta));
    rate(p, QRectF(line.right() - 270, line.top(), 130, line.height()), QStringLiteral("arrow.down"), row.down, paint::colour(Theme::cyan));
}

} // namespace

NetworkDetail::NetworkDetail(std::optional<double> hover, QWidget* parent) : DetailPage(hover, parent) {
    chart_ = addChart();
    // The row count and the painter both look at shown_.interfaces, so an index within the count
    // is valid as long as the list is refitted after each change.
    auto* rows = new DetailRows(18, 6, [this] { return int(shown_.interfaces.size()); },
                                [this](QPainter& p, int row, const QRectF& rect) { paintInterface(p, shown_.interfaces[std::size_t(row)], rect); });
    list_ = rows;
    auto* scroll = DetailCard::scrolling(rows);
    card_ = new DetailCard(QStringLiteral("monitor.interfaces"), QStringLiteral("cable.connector"), paint::colour(Theme::cyan), scroll);
    card_->hide();
    column()->addWidget(card_);
}

void NetworkDetail::setData(const DetailData& data) {
    shown_ = DetailPages::network(data, live(data));
    stats()->setTiles(shown_.tiles);
    chart_->setInput(shown_.chart);
    // Has to follow the assignment to shown_, since the row count comes from there.
    list_->refit();
    // A height of 0 means there is no list to show, so the card is hidden and keeps its last
    // height.
    card_->setVisible(shown_.interfacesHeight > 0);
    if (shown_.interfacesHeight > 0) card_->setFixedHeight(int(shown_.interfacesHeight));
}

} // namespace vuzavo
