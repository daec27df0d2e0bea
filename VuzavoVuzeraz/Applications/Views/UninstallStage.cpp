/*
 * Draws an animated overlay over its host for the length of a run. The stage itself paints the
 * dimming, title and counter, while a separate layer above the swirl calls back into paintSpiral()
 * for the moving parts. Nothing is advanced from frame to frame: currentProgress() derives the
 * position from the clock and the run's start, and the path, trail, scale and fade follow from
 * that one value. squareRect() is the common base of the layout, so child widgets and painted text
 * line up only while both use it.
 */
#include "VuzavoVuzeraz/Applications/Views/UninstallStage.h"

#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

namespace {
constexpr double iconSide = 96;
constexpr double stackSpacing = 18;
QFont titleFont() { return paint::font(22, QFont::DemiBold, paint::Design::rounded); }
// As tall as the faces the title is drawn in: a Thai one stands taller than a Latin one.
double titleHeight(const QString& title) { return paint::lineHeight(title, titleFont()); }
QFont counterFont() { return paint::font(11, QFont::Medium, paint::Design::monospaced); }
// Above the swirl: the trail and the icon, which may reach past the swirl's square.
class SpiralLayer : public QWidget {
public:
    explicit SpiralLayer(const UninstallStage& stage, QWidget* parent) : QWidget(parent), stage_(stage) {
        // Lets mouse events pass to the stage beneath, which keeps them from the host.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The layer's centre is also the swirl's, because layoutChildren() widens the swirl's
        // square equally on every side.
        stage_.paintSpiral(p, QRectF(rect()).center());
    }

private:
    const UninstallStage& stage_;
};

// The icon starts 190 from the centre and its half diagonal is about 68, so it reaches 258. The
// square ends at 210; with this margin the layer ends at 280.
constexpr int spiralMargin = 70;

} // namespace

UninstallStage::UninstallStage(QWidget* host, AppsRunState run, std::function<double()> now)
    : QWidget(host), run_(std::move(run)), now_(now ? std::move(now) : [] { return Scheduler::main().now(); }),
      swirl_(new DaziruView(ScanPhase::cleaning, this)),
      caption_(new Caption(QStringLiteral("apps.removing"), paint::colour(Theme::cyan, 0.85), this)),
      spiral_(new SpiralLayer(*this, this)), ticker_(new FrameTicker(spiral_)) {
    // Stops unhandled mouse events at the stage, so the covered host does not receive them. The
    // swirl lets its events through to the stage for the same reason.
    setAttribute(Qt::WA_NoMousePropagation);
    swirl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    swirl_->lower();
    setAccessibleName(title());
    // Under reduced motion the progress stays 0, so every frame would look the same.
    ticker_->setPaused(Motion::reduced());
    if (host) {
        setGeometry(host->rect());
        // Qt does not resize a child along with its parent, so the stage watches the host's resize
        // events to go on covering it.
        host->installEventFilter(this);
    }
    layoutChildren();
}

// The new title or counter may need other room. update() is enough for that, as paintEvent() lays
// out the children again before drawing.
void UninstallStage::setRun(AppsRunState run) {
    run_ = std::move(run);
    setAccessibleName(title());
    update();
}

bool UninstallStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutChildren();
    }
    // Not consumed, so the host still handles its own resize.
    return false;
}

// A start at 10 gives 0.5 at 10.75; moments before the start give 0 and those after 11.5 give 1.
double UninstallStage::progress(double now, double start, bool reduced) {
    if (reduced) return 0;
    return std::clamp((now - start) / spiralSeconds, 0.0, 1.0);
}

// The angle covers 3π, one and a half turns, starting at -2.4 radians, while the radius falls from
// 190 to 0, about 80 at q = 0.5. The offset d shrinks with 1 - q, so all lanes meet in the centre.
// Above 1, q would make pow() return NaN, so callers keep it within 0...1.
QPointF UninstallStage::pathPoint(double q, double d, QPointF centre) {
    const double theta = 3 * std::numbers::pi * q - 2.4;
    const double r = 190 * std::pow(1 - q, 1.25) + 0.6 * (1 - q) * d;
    return {centre.x() + r * std::cos(theta), centre.y() + r * std::sin(theta)};
}

// Dot i follows the icon by 0.03 + 0.022 * i, from 0.03 up to 0.58. Dots that have not started yet
// are left out: none show at p = 0, 22 at 0.5 and all 26 at 1. Each shrinks from radius 4 towards
// 0.8 on its way in.
std::vector<UninstallStage::Dot> UninstallStage::trail(double p, QPointF centre) {
    std::vector<Dot> dots;
    for (int i = 0; i < trailDots; ++i) {
        const double t = p - (0.03 + 0.022 * i);
        if (t <= 0 || t >= 1) continue;
        const double u = 1 - t;
        // Spreads the dots over five lanes, -10, -5, 0, 5 and 10, in turn.
        const double d = -10 + 5 * (i % 5);
        dots.push_back({pathPoint(t, d, centre), 0.8 + 3.2 * u, paint::colour(Theme::spectrumRGB(u)), 0.9 - 0.025 * i});
    }
    return dots;
}

QString UninstallStage::title() const {
    if (run_.titles.empty()) return {};
    // An index outside the list shows the nearest title instead of reading past the end.
    const auto index = std::size_t(std::clamp(run_.index, 0, int(run_.titles.size()) - 1));
    return QString::fromStdString(run_.titles[index]);
}

QString UninstallStage::counter() const {
    if (run_.titles.size() < 2) return {};
    return QString::number(run_.index + 1) + QStringLiteral(" / ") + QString::number(run_.titles.size());
}

double UninstallStage::currentProgress() const { return progress(now_(), run_.start, Motion::reduced()); }

// Centres the square, the title and the caption line as one block, with the taller of caption and
// counter deciding the line's height. A taller title therefore moves the square up.
QRectF UninstallStage::squareRect() const {
    const double lineHeight = std::max<double>(caption_->sizeHint().height(), paint::lineHeight(counterFont()));
    const double block = square + stackSpacing + titleHeight(title()) + stackSpacing + lineHeight;
    return {(width() - square) / 2, (height() - block) / 2, square, square};
}

void UninstallStage::layoutChildren() {
    const QRectF box = squareRect();
    swirl_->setGeometry(box.toRect());
    spiral_->setGeometry(box.toRect().adjusted(-spiralMargin, -spiralMargin, spiralMargin, spiralMargin));
    spiral_->raise();
    const double y = box.bottom() + stackSpacing + titleHeight(title()) + stackSpacing;
    const QSize captionSize = caption_->sizeHint();
    const QString count = counter();
    // The counter is painted, not a widget. Its width and a gap of 10 are reserved here so that
    // caption and counter are centred as a pair.
    const double counterWidth = count.isEmpty() ? 0 : 10 + paint::textWidth(count, counterFont());
    const double x = (width() - captionSize.width() - counterWidth) / 2;
    caption_->setGeometry(int(x), int(y), captionSize.width(), captionSize.height());
}

void UninstallStage::paintSpiral(QPainter& p, QPointF centre) const {
    p.setRenderHint(QPainter::Antialiasing);
    const double prog = currentProgress();
    p.setPen(Qt::NoPen);
    for (const Dot& dot : trail(prog, centre)) {
        QColor colour = dot.colour;
        colour.setAlphaF(float(dot.opacity));
        p.setBrush(colour);
        p.drawEllipse(dot.centre, dot.radius, dot.radius);
    }
    const auto iconIndex =
        run_.icons.empty() ? std::size_t(0) : std::size_t(std::clamp(run_.index, 0, int(run_.icons.size()) - 1));
    // A null icon is treated like a missing one and falls through to the dashed symbol.
    if (!run_.icons.empty() && run_.icons[iconIndex]) {
        // Squaring makes shrinking and turning start slowly: halfway the scale is 0.77 and the
        // turn 135 degrees, at the end 0.08 and 540.
        const double p2 = prog * prog;
        const double scale = 1 - 0.92 * p2;
        p.save();
        // Opaque until 0.9, then fading out over the last tenth: 0.95 gives 0.5.
        p.setOpacity(prog > 0.9 ? std::max(0.0, (1 - prog) * 10) : 1.0);
        // The move comes before turning and scaling, so those act about the icon's own centre and
        // leave the path alone.
        p.translate(pathPoint(prog, 0, centre));
        p.rotate(540 * p2);
        p.scale(scale, scale);
        const QRectF icon(-iconSide / 2, -iconSide / 2, iconSide, iconSide);
        const auto& file = run_.icons[iconIndex];
        // The cyan glow; a true blur is approximated by fading the icon as it spins in.
        paint::withShadow(p, icon.adjusted(-4, -4, 4, 4), paint::colour(Theme::cyan, 0.8), 14, {0, 0},
                          [&](QPainter& q) {
                              // Multiplied into the painter's present opacity, since setting it
                              // outright would discard a fade already in force.
                              q.setOpacity(q.opacity() * (1 - 0.5 * p2));
                              AppIcon::paint(q, icon, file);
                          });
        p.restore();
        return;
    }
    // The orphan clean-up has no icon: the dashed application shrinks and turns at the centre.
    const double box = paint::symbolBox(54);
    p.save();
    p.translate(centre);
    p.rotate(360 * prog);
    const double scale = 1 - 0.9 * prog;
    p.scale(scale, scale);
    const QRectF symbol(-box / 2, -box / 2, box, box);
    drawSymbol(p, symbol, QStringLiteral("app.dashed"), paint::gradient(Theme::spectrumDiagonal(), symbol),
               SymbolWeight::semibold);
    p.restore();
}

void UninstallStage::paintEvent(QPaintEvent*) {
    // The positions depend on the title and the counter, and the counter below is placed by the
    // caption's geometry, so this has to run first.
    layoutChildren();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.72));
    const QRectF box = squareRect();
    const double titleTop = box.bottom() + stackSpacing;
    p.setFont(titleFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(0, titleTop, width(), titleHeight(title())), Qt::AlignCenter,
               paint::fit(title(), titleFont(), width() - 40, 1.0).text);
    const QString count = counter();
    if (!count.isEmpty()) {
        const QRect caption = caption_->geometry();
        p.setFont(counterFont());
        p.setPen(paint::white(0.6));
        // QRect::right() is one less than left plus width, hence the 1; the 10 is the gap reserved
        // in layoutChildren().
        p.drawText(QRectF(caption.right() + 1 + 10, caption.top(), paint::textWidth(count, counterFont()) + 2,
                          caption.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, count);
    }
}

} // namespace vuzavo
