/*
 * Draws a disk scan as rings of arcs around a centre and turns pointer input into hover and zoom
 * calls on the model. The model owns the phase, layout, hover and animation state; its changed
 * signal leads to modelChanged, which sets the ticker, places the two child widgets and asks for a
 * repaint. Real and scripted pointer input share one path through arcIndex. Painting chooses
 * between the live ring, the reveal, a transition and the resting chart, then puts the tooltip on
 * top. New hovers, clicks and the tooltip wait until interactive() holds.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensSunburst.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensCenter.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensIdle.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensLiveRing.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// Seconds on the wall clock since 1 January 2001, what the sweep's phase turns on.
double referenceSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0; }

// Cuts toward zero for the log, so 12.9 gives "12" and -3.7 gives "-3".
std::string whole(double value) { return std::to_string(static_cast<long long>(std::trunc(value))); }

} // namespace

LensSunburst::LensSunburst(DiskLensModel& model, QWidget* parent)
    : QWidget(parent), model_(model), center_(new LensCenter(model, this)), idle_(new LensIdle(model, this)),
      ticker_(new FrameTicker(this)) {
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // find no arc.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    idle_->lower();
    // Taken before the first modelChanged() call, so a scripted pointer or click already set in
    // the model counts as seen and does not act during construction.
    seenPointer_ = model_.pretendPointer();
    seenClick_ = model_.pretendClick();
    connect(&model_, &DiskLensModel::changed, this, &LensSunburst::modelChanged);
    modelChanged();
}

LensSunburst::~LensSunburst() = default;

// Half the shorter side less 8 points: 800 by 600 gives 292. The floor of 60 takes over once the
// shorter side is under 136.
double LensSunburst::radius() const { return std::max(std::min(width(), height()) * 0.5 - 8, 60.0); }

QPointF LensSunburst::centre() const { return {width() / 2.0, height() / 2.0}; }

// Decides whether the ticker runs. Reduced motion stills the scan and the reveal, but a transition
// keeps ticking until the model drops it.
bool LensSunburst::animating() const {
    if (model_.phase() == LensPhase::scanning) return !Motion::reduced();
    if (!model_.layout()) return false;
    return model_.transition().has_value() || (model_.revealStart().has_value() && !Motion::reduced());
}

// During a transition the drawn arcs are not yet where the layout puts them, so a hit test would
// name the wrong arc.
bool LensSunburst::interactive() const {
    return model_.phase() == LensPhase::ready && !model_.transition() && model_.layout();
}

void LensSunburst::modelChanged() {
    ticker_->setPaused(!animating());
    place();
    // The scripted pointer and click act once per new value.
    if (model_.pretendPointer() != seenPointer_) {
        // Stored before acting, so a nested call of modelChanged would not act on it twice. An
        // emptied value is stored too, which lets the same point act again later.
        seenPointer_ = model_.pretendPointer();
        if (seenPointer_) {
            // Scripted points are measured from the chart's centre, while pointerMoved expects
            // widget coordinates.
            pointerMoved(centre() + QPointF(seenPointer_->x, seenPointer_->y));
            const auto& hover = model_.hover();
            daziru::platform::logLine("lens", "pointer at " + whole(seenPointer_->x) + "," + whole(seenPointer_->y) +
                                                  " -> " +
                                                  (hover ? std::to_string(hover->arc) : std::string("nothing")));
        }
    }
    if (model_.pretendClick() != seenClick_) {
        seenClick_ = model_.pretendClick();
        if (seenClick_) {
            daziru::platform::logLine("lens", "click at " + whole(seenClick_->x) + "," + whole(seenClick_->y));
            clicked(centre() + QPointF(seenClick_->x, seenClick_->y));
        }
    }
    update();
}

void LensSunburst::resizeEvent(QResizeEvent*) { place(); }

void LensSunburst::place() {
    const bool scanning = model_.phase() == LensPhase::scanning;
    idle_->setVisible(!scanning && !model_.layout());
    idle_->setGeometry(rect());
    idle_->setRadius(radius());
    center_->setVisible(scanning || model_.layout());
    // The centre widget fits inside the hub, whose outer edge is radii[1], with 3 points spare on
    // each side: a radius of 80 gives a side of 154.
    const double side = 2 * geometry().radii[1] - 6;
    const QPointF middle = centre();
    center_->setGeometry(QRectF(middle.x() - side / 2, middle.y() - side / 2, side, side).toRect());
}

// Finds the ring from the distance to the centre, then the arc from the angle. Both are empty
// where the geometry has no ring; ring 0, the hub, comes back without an arc.
std::pair<std::optional<int>, std::optional<int>> LensSunburst::arcIndex(QPointF point) const {
    const QPointF middle = centre();
    const double distance = std::hypot(point.x() - middle.x(), point.y() - middle.y());
    auto ring = geometry().ring(distance);
    if (!ring) return {std::nullopt, std::nullopt};
    if (*ring == 0 || !model_.layout()) return {ring, std::nullopt};
    return {ring, model_.layout()->arc(LensPainter::fraction(point, middle), *ring)};
}

// A point on no arc clears the hover, but while the chart is not interactive the hover is left as
// it was.
void LensSunburst::pointerMoved(QPointF point) {
    if (!interactive()) return;
    auto [ring, arc] = arcIndex(point);
    if (!arc) {
        clearHover();
        return;
    }
    model_.setChartHover(LensHover{*arc, LensPoint{point.x(), point.y()}});
}

void LensSunburst::clearHover() { model_.clearChartHover(); }

void LensSunburst::clicked(QPointF point) {
    if (!interactive()) return;
    auto [ring, arc] = arcIndex(point);
    if (!arc) return;
    // The node is null for an arc that groups other items; such an arc cannot be entered.
    const auto* node = model_.layout()->arcs[static_cast<std::size_t>(*arc)].node;
    if (node && model_.canEnter(*node)) model_.zoom(*node);
}

// Marks an arc when its node or any ancestor is selected, so selecting a folder also marks the
// arcs of what lies within it. Arcs without a node are never marked.
std::set<int> LensSunburst::selectedArcs(const LensLayout& layout) const {
    std::set<int> selected;
    const auto& selection = model_.selection();
    if (selection.empty()) return selected;
    for (std::size_t i = 0; i < layout.arcs.size(); ++i) {
        for (const auto* node = layout.arcs[i].node; node; node = node->parent()) {
            if (selection.contains(node)) {
                selected.insert(static_cast<int>(i));
                break;
            }
        }
    }
    return selected;
}

// The chart's own hover wins over the scripted one, and that over the model's hovered node. A
// hovered node with no arc in this layout leaves nothing highlighted.
LensPainter::Marks LensSunburst::marks(const LensLayout& layout) const {
    LensPainter::Marks marks;
    if (model_.hover()) {
        marks.hovered = model_.hover()->arc;
    } else if (model_.pretendHover()) {
        marks.hovered = model_.pretendHover();
    } else if (model_.hoveredNode()) {
        if (auto found = layout.indexByNode.find(model_.hoveredNode()); found != layout.indexByNode.end()) {
            marks.hovered = found->second;
        }
    }
    marks.selected = selectedArcs(layout);
    marks.labels = true;
    return marks;
}

std::optional<LensTip> LensSunburst::tooltip() const {
    if (!interactive()) return std::nullopt;
    const LensLayout& layout = *model_.layout();
    const auto count = layout.arcs.size();
    std::optional<int> index;
    QPointF point;
    const LensGeometry knots = geometry();
    // The index is checked against the current arcs before use; one out of range falls through to
    // the scripted hover.
    if (model_.hover() && model_.hover()->arc >= 0 && static_cast<std::size_t>(model_.hover()->arc) < count) {
        index = model_.hover()->arc;
        point = QPointF(model_.hover()->point.x, model_.hover()->point.y);
    } else if (model_.pretendHover() && *model_.pretendHover() >= 0 &&
               static_cast<std::size_t>(*model_.pretendHover()) < count) {
        index = model_.pretendHover();
        const LensArc& arc = layout.arcs[static_cast<std::size_t>(*index)];
        // Arc ends are fractions of a turn, clockwise from the top. An arc from 0 to 0.5 has its
        // middle at 0.25, which gives angle 0, the three o'clock direction.
        const double angle = (arc.start + arc.end) / 2 * 2 * M_PI - M_PI / 2;
        // Halfway between the ring's two edges: radii of 80 and 120 put the tip at 100.
        const double r =
            (knots.radii[static_cast<std::size_t>(arc.depth)] + knots.radii[static_cast<std::size_t>(arc.depth) + 1]) /
            2;
        point = centre() + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    if (!index) return std::nullopt;
    const LensArc& arc = layout.arcs[static_cast<std::size_t>(*index)];
    LensTip tip;
    if (arc.node) {
        tip.title = QString::fromStdString(model_.name(*arc.node));
        tip.cloud = arc.node->isCloudOnly() || model_.environment().cloudOnlyPaths.contains(arc.node->path());
    } else {
        tip.title = text(QStringLiteral("lens.other")) + QStringLiteral(" \u00B7 ") +
                    countText(QStringLiteral("items.count"), arc.otherCount);
    }
    tip.color = arc.color;
    tip.size = arc.size;
    tip.files = arc.files;
    // An empty layout gives a share of 0 instead of a division by zero; 25 of 200 gives 0.125.
    tip.share = layout.total < 1 ? 0 : static_cast<double>(arc.size) / static_cast<double>(layout.total);
    tip.point = point;
    return tip;
}

void LensSunburst::paintResting(QPainter& painter) {
    // The glow under the chart is blurred once per layout and size; marks and labels are drawn
    // over it on every paint, which costs no blur.
    const LensLayout& layout = *model_.layout();
    const qreal dpr = devicePixelRatioF();
    // Hover and selection are left out of the key, so moving the pointer reuses the stored shadow.
    const ShadowKey key{layout.focus, layout.total, layout.arcs.size(), size(), dpr};
    if (!shadowKey_ || !(*shadowKey_ == key)) {
        // Sized in device pixels but drawn in widget coordinates through the ratio set below: 400
        // points at ratio 2 make 800 pixels.
        QImage mask(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        {
            // The inner block ends this painter before the mask is read for the blur.
            QPainter maskPainter(&mask);
            LensPainter::draw(maskPainter, layout, centre(), geometry(), 1, {});
        }
        shadow_ = paint::blurredShadow(mask, paint::colour(Theme::violet, 0.35), 22);
        shadowKey_ = key;
    }
    // The blurred image reaches past the widget by this margin on each side, so it is drawn from a
    // negative offset to line up with the arcs.
    const double margin = paint::margin(22);
    painter.drawImage(QPointF(-margin, -margin), shadow_);
    LensPainter::draw(painter, layout, centre(), geometry(), 1, marks(layout));
}

// A transition takes precedence over the reveal. Reduced motion skips the reveal but not a
// transition.
void LensSunburst::paintChart(QPainter& painter) {
    const LensLayout& layout = *model_.layout();
    const auto& transition = model_.transition();
    const auto& reveal = model_.revealStart();
    if (!transition && (!reveal || Motion::reduced())) {
        paintResting(painter);
        return;
    }
    const double now = model_.now();
    if (!transition) {
        const double t = (now - *reveal) / 0.8;
        // Fast at first, then slowing: 0.4 s into the 0.8 s reveal t is 0.5 and the chart is at
        // 0.875. Clamping t holds it at full size afterwards.
        const double grown = t <= 0 ? 0 : 1 - std::pow(1 - std::min(t, 1.0), 3);
        LensPainter::draw(painter, layout, centre(), LensGeometry(radius(), grown), 1, {});
        return;
    }
    const double p = LensPainter::zoomProgress(now - transition->began, transition->duration);
    if (transition->fades) {
        // The layout being left fades out under the new one: the outer when zooming in, the inner
        // when zooming out.
        LensPainter::draw(painter, transition->zoomsIn ? transition->outer : transition->inner, centre(), geometry(),
                          1 - p, {});
        LensPainter::draw(painter, layout, centre(), geometry(), p, {});
    } else {
        // Zooming out plays the same zoom backwards: at p 0.25 it draws the state for 0.75.
        LensPainter::drawZoom(painter, *transition, transition->zoomsIn ? p : 1 - p, centre(), geometry());
    }
}

void LensSunburst::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (model_.phase() == LensPhase::scanning) {
        LensLiveRing::paint(painter, model_.live(), centre(), radius(), model_.now(), referenceSeconds(),
                            Motion::reduced());
    } else if (model_.layout()) {
        paintChart(painter);
    }
    // Drawn last so the chart cannot cover it; tooltip() gives nothing during a scan or
    // transition.
    if (auto tip = tooltip()) LensTooltip::paint(painter, *tip, QSizeF(size()));
}

void LensSunburst::mouseMoveEvent(QMouseEvent* event) { pointerMoved(event->position()); }

void LensSunburst::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clicked(event->position());
}

void LensSunburst::leaveEvent(QEvent*) { clearHover(); }

} // namespace vuzavo
