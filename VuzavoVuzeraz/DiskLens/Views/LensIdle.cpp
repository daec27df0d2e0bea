/*
 * Shows the chosen volume in the middle of a small swirl, with guide circles around it. The badge
 * keeps no copy of the volume: it asks LensIdle for symbol and title on each paint, and LensIdle
 * reads them from the model, so a model change needs only a repaint of the badge. The radius set
 * from outside sizes both the swirl and the circles.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensIdle.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensLiveRing.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {

// The volume's symbol over its name.
class VolumeBadge : public QWidget {
public:
    VolumeBadge(const LensIdle& idle, QWidget* parent) : QWidget(parent), idle_(idle) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(140, 52);
    }
    QSize sizeHint() const override { return {140, 52}; } // the swirl centres its figure by it

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF symbol(width() / 2.0 - 11, 2, 22, 22);
        paint::withShadow(painter, symbol, paint::colour(Theme::cyan, 0.8), 8, QPointF(), [&](QPainter& p) {
            drawSymbol(p, symbol, idle_.symbol(), paint::gradient(Theme::spectrumDiagonal(), symbol),
                       SymbolWeight::semibold);
        });
        // The fit may change the font as well as the text, so both are taken from its result. The
        // width of 130 leaves 5 pixels at each side of the badge.
        const auto title =
            paint::fit(idle_.title(), paint::font(15, QFont::DemiBold, paint::Design::rounded), 130, 0.6);
        painter.setFont(title.font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 28, width(), 22), Qt::AlignCenter, title.text);
    }

private:
    const LensIdle& idle_;
};

} // namespace

// The badge receives a reference to this object while it is still being built; it only stores it,
// and calls symbol() and title() when it paints.
LensIdle::LensIdle(DiskLensModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      swirl_(new MiniDaziru(ScanPhase::ready, 90, new VolumeBadge(*this, nullptr), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&model_, &DiskLensModel::changed, this, [this] { swirl_->center()->update(); });
}

QString LensIdle::symbol() const {
    switch (model_.volume().kind) {
    case LensVolume::Kind::home:
        return QStringLiteral("house.fill");
    case LensVolume::Kind::startup:
        return QStringLiteral("internaldrive.fill");
    case LensVolume::Kind::external:
        return QStringLiteral("externaldrive.fill");
    }
    // Reached only by a kind outside the cases above; the symbol name is then empty.
    return {};
}

QString LensIdle::title() const {
    if (model_.volume().kind == LensVolume::Kind::home) return text(QStringLiteral("lens.home"));
    return QString::fromStdString(model_.volume().name);
}

void LensIdle::setRadius(double radius) {
    radius_ = radius;
    place();
    update();
}

void LensIdle::resizeEvent(QResizeEvent*) { place(); }

void LensIdle::place() {
    // One and a half radii, cut to whole pixels and capped at 380: a radius of 60 gives 90, the
    // size passed in the constructor, and 300 gives 380 instead of 450. The guide circles use the
    // radius without this cap.
    const int side = static_cast<int>(std::min(radius_ * 1.5, 380.0));
    swirl_->setFixedSize(side, side);
    swirl_->move((width() - side) / 2, (height() - side) / 2);
}

void LensIdle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    LensLiveRing::guides(painter, QRectF(rect()).center(), radius_, 0.06);
}

} // namespace vuzavo
