/*
 * Shows two transfer rates, one above the other, each painted by a small row widget. set() formats
 * both numbers of a sample and hands the texts to the rows, which keep them and repaint only on a
 * change. The card's text getters read the same strings back, so they return the full rate even
 * where the painted one had to be shrunk to fit.
 */
#include "VuzavoVuzeraz/Monitor/Views/NetworkCard.h"

#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

// One rate: a tinted symbol on a faint disc, then the rate. One accessible element.
class NetworkCard::RateRow : public QWidget {
public:
    RateRow(const QString& symbol, const RGB& tint, const QString& labelKey)
        : symbol_(symbol), tint_(tint) {
        // Mouse events pass through the row to the card beneath, so a click on a rate counts as a
        // click on the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(22);
        setAccessibleName(text(labelKey));
    }
    void setRate(const QString& rate) {
        // Samples that differ but format to the same text stop here, without a repaint or a new
        // accessible description.
        if (rate == rate_) return;
        rate_ = rate;
        setAccessibleDescription(rate);
        update();
    }
    const QString& rate() const { return rate_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF disc(0, (height() - 22) / 2.0, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(paint::colour(tint_, 0.14));
        p.drawEllipse(disc);
        const double box = paint::symbolBox(11);
        drawSymbol(p, QRectF(disc.center().x() - box / 2, disc.center().y() - box / 2, box, box), symbol_,
                   paint::colour(tint_), SymbolWeight::heavy);
        const double x = disc.right() + 7;
        // The text gets what the disc and the gap of 7 leave, and a long rate is fitted to that
        // width instead of running past the edge.
        const paint::FittedText fitted = paint::fit(rate_, paint::font(15, QFont::Normal, paint::Design::rounded),
                                                    width() - x, 0.6);
        p.setFont(fitted.font);
        p.setPen(paint::white(0.95));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
    }

private:
    QString symbol_;
    RGB tint_;
    QString rate_;
};

NetworkCard::NetworkCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.network"), QStringLiteral("network"), paint::colour(Theme::violet), 122,
                  parent),
      down_(new RateRow(QStringLiteral("arrow.down"), Theme::cyan, QStringLiteral("monitor.download"))),
      up_(new RateRow(QStringLiteral("arrow.up"), Theme::magenta, QStringLiteral("monitor.upload"))) {
    content()->setSpacing(8);
    // Equal stretches above and below the rows keep them together in the middle of the card's free
    // height.
    content()->addStretch(1);
    content()->addWidget(down_);
    content()->addWidget(up_);
    content()->addStretch(1);
    setContentFills();
}

void NetworkCard::set(const NetworkSample& network) {
    down_->setRate(MonitorFormat::rate(network.down));
    up_->setRate(MonitorFormat::rate(network.up));
}

QString NetworkCard::downText() const { return down_->rate(); }
QString NetworkCard::upText() const { return up_->rate(); }

} // namespace vuzavo
