/*
 * Lays out the memory page, with the main chart on top and a row below it holding the swap and
 * pressure cards. setData works out the whole page once, keeps it in shown_ and passes the parts
 * on to the widgets. The pressure name and the strip's two times are instead read from shown_
 * while painting, so shown_ has to outlive each update.
 */
#include "VuzavoVuzeraz/Monitor/Views/MemoryDetail.h"

#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/StateStrip.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

MemoryDetail::MemoryDetail(std::optional<double> hover, QWidget* parent) : DetailPage(hover, parent) {
    chart_ = addChart();

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    // Given the same starting hover as the page.
    swap_ = new TimeChart(hover);
    swapCard_ = new DetailCard(QStringLiteral("monitor.memSwap"), QStringLiteral("arrow.left.arrow.right"),
                               paint::colour(Theme::amber), swap_);
    bottom->addWidget(swapCard_, 1);

    // The pressure card: the level's name glowing in its colour, the strip and its two times.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    // The function runs at each paint and reads shown_ through this, so it picks up new data
    // without being replaced, but it needs an update() to run again.
    pressure_ = new PaintedWidget(QSize(226, 30), [this](QPainter& p, const QRectF& r) {
        QColor glow = paint::colour(shown_.pressureTint.rgb, 0.7);
        paint::withShadow(p, r, glow, 7, {}, [&](QPainter& q) {
            q.setFont(paint::font(19, QFont::Light, paint::Design::rounded));
            q.setPen(Qt::white);
            q.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown_.pressure);
        });
    });
    // The width may range from 0 up to Qt's maximum, so the name follows its card and is not held
    // at 226 points.
    pressure_->setMinimumWidth(0);
    pressure_->setMaximumWidth(QWIDGETSIZE_MAX);
    pressure_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stack->addWidget(pressure_);
    stack->addStretch(1);
    strip_ = new StateStrip;
    strip_->setFixedHeight(22);
    stack->addWidget(strip_);
    labels_ = new PaintedWidget(QSize(226, 14), [this](QPainter& p, const QRectF& r) {
        p.setFont(paint::font(9.5, QFont::Medium, paint::Design::monospaced));
        p.setPen(paint::secondaryText());
        // Both times share one rectangle and are kept apart only by their alignment.
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown_.stripStart);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, shown_.stripEnd);
    });
    labels_->setMinimumWidth(0);
    labels_->setMaximumWidth(QWIDGETSIZE_MAX);
    labels_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stack->addWidget(labels_);
    pressureCard_ = new DetailCard(QStringLiteral("monitor.memPressure"), QStringLiteral("gauge.with.dots.needle.50percent"),
                                        paint::colour(Theme::cyan), content);
    // The pressure card keeps its width, and the swap card, with the row's only stretch, takes the
    // rest.
    pressureCard_->setFixedWidth(250);
    bottom->addWidget(pressureCard_);

    // The row is a widget of its own because a layout cannot be hidden, and setData has to hide
    // both cards' space at once.
    bottomRow_ = new QWidget;
    bottomRow_->setLayout(bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottomRow_->setFixedHeight(158);
    column()->addWidget(bottomRow_);
}

void MemoryDetail::setData(const DetailData& data) {
    // Stored before anything else, since the tiles, charts and both painted texts draw on it. The
    // charts get copies, as shown_ is kept.
    shown_ = DetailPages::memory(data, live(data));
    stats()->setTiles(shown_.tiles);
    chart_->setInput(shown_.chart);
    swap_->setInput(shown_.swap);
    swapCard_->setVisible(shown_.hasSwap);
    pressureCard_->setVisible(shown_.hasPressure);
    // With both cards hidden the row itself must go too, or its fixed 158 points would stay as a
    // blank band.
    bottomRow_->setVisible(shown_.hasSwap || shown_.hasPressure);
    strip_->setSamples(shown_.strip, data.range);
    pressureCard_->setTint(paint::colour(shown_.pressureTint.rgb, shown_.pressureTint.opacity));
    // No setter tells these two that shown_ has changed, so without the updates they could keep
    // showing the old pressure and times.
    pressure_->update();
    labels_->update();
}

} // namespace vuzavo
