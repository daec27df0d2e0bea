/*
 * Paints a widget's glows on one of its ancestors, through an event filter on that ancestor. A
 * setter or a change of the owner's place or visibility leads to refresh(), which picks the host,
 * registers with its HaloLayer and marks the old and new areas for repaint. The host's next paint
 * event then reaches the layer, which calls paintInto() on its halos. LiftEffect applies the same
 * scale and lift to a widget's own drawing; nothing here links the two, so a caller that wants
 * them in step sets both.
 */
#include "VuzavoVuzeraz/Shell/Views/Halo.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// One per host widget: paints the host, then the glows of every halo it holds.
class HaloLayer : public QObject {
public:
    // As a child of the host, the layer is deleted with it and can be found again among its
    // children.
    explicit HaloLayer(QWidget* host) : QObject(host), host_(host) { host->installEventFilter(this); }

    static HaloLayer* of(QWidget* host, bool create) {
        for (QObject* child : host->children()) {
            if (auto* layer = dynamic_cast<HaloLayer*>(child)) {
                return layer;
            }
        }
        return create ? new HaloLayer(host) : nullptr;
    }

    void add(Halo* halo) {
        if (std::find(halos_.begin(), halos_.end(), halo) == halos_.end()) {
            halos_.push_back(halo);
        }
    }
    // The list holds plain pointers, so a halo has to be taken out before it is destroyed; its
    // destructor does this.
    void remove(Halo* halo) { halos_.erase(std::remove(halos_.begin(), halos_.end(), halo), halos_.end()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != host_ || event->type() != QEvent::Paint || painting_ || halos_.empty()) {
            return false;
        }
        // Let the host paint itself first (event() does not pass through filters again), then
        // put the glows over it; the host's children are painted after this returns.
        painting_ = true;
        // event() is protected in QWidget but public in QObject; the call is virtual, so the
        // host's own override still runs.
        static_cast<QObject*>(host_)->event(event);
        painting_ = false;
        QPainter painter(host_);
        // Glows are translucent: laid again over pixels the host has not just repainted, they
        // would grow denser.
        painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
        // A copy, so the loop stays valid if a halo is added or removed meanwhile.
        const auto halos = halos_;
        for (Halo* halo : halos) {
            halo->paintInto(painter, host_);
        }
        // The host has already painted; passing the event on would paint it again over the glows.
        return true;
    }

private:
    QWidget* host_;
    std::vector<Halo*> halos_;
    bool painting_ = false;
};

} // namespace

Halo::Halo(QWidget* owner) : QObject(owner), owner_(owner) {
    owner->installEventFilter(this);
    chooseHost();
}

// host_ is a QPointer and turns null if the host goes first. Otherwise the halo leaves the layer
// and the area it last covered is repainted without it.
Halo::~Halo() {
    if (host_) {
        if (auto* layer = HaloLayer::of(host_, false)) {
            layer->remove(this);
        }
        if (!painted_.isEmpty()) {
            host_->update(painted_);
        }
    }
}

void Halo::setGlows(std::vector<Glow> glows) {
    if (glows == glows_) {
        return;
    }
    glows_ = std::move(glows);
    images_.clear();
    imageAt_.clear();
    refresh();
}

void Halo::setTransform(double scale, double lift) {
    if (scale == scale_ && lift == lift_) {
        return;
    }
    scale_ = scale;
    lift_ = lift;
    refresh();
}

// Gives the area the visible glows cover after scale and lift, or an empty rectangle when there
// are none. Fully transparent glows are skipped, so they ask for no room.
QRectF Halo::boundsInOwner() const {
    QRectF bounds;
    for (const Glow& glow : glows_) {
        if (glow.colour.alpha() == 0) {
            continue;
        }
        const double m = paint::margin(glow.radius);
        bounds |= glow.shape.boundingRect().translated(glow.offset).adjusted(-m, -m, m, m);
    }
    if (bounds.isEmpty()) {
        return bounds;
    }
    const QPointF centre = QRectF(owner_->rect()).center();
    QTransform t;
    // The last call acts on a point first. For an owner of 100 by 40 with scale 1.1 and lift 4,
    // the centre is (50, 20) and the corner (0, 0) lands at (-5, -6).
    t.translate(centre.x(), centre.y() - lift_);
    t.scale(scale_, scale_);
    t.translate(-centre.x(), -centre.y());
    return t.mapRect(bounds).adjusted(-1, -1, 1, 1);
}

void Halo::chooseHost() {
    // The nearest ancestor whose rectangle holds the glows; the window when none does.
    const QRectF bounds = boundsInOwner();
    QWidget* chosen = nullptr;
    for (QWidget* ancestor = owner_->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // Set before the test, so the last ancestor reached is kept when none has room. Glows that
        // start 20 points left of an owner standing at x 10 begin at -10 in its parent, so the
        // search goes on upwards.
        chosen = ancestor;
        const QRectF mapped = bounds.translated(owner_->mapTo(ancestor, QPoint(0, 0)));
        if (QRectF(ancestor->rect()).contains(mapped) || ancestor->isWindow()) {
            break;
        }
    }
    if (chosen == host_) {
        return;
    }
    if (host_) {
        if (auto* layer = HaloLayer::of(host_, false)) {
            layer->remove(this);
        }
        if (!painted_.isEmpty()) {
            host_->update(painted_);
        }
        // The old area is in the former host's coordinates and must not be joined with one in the
        // new host's.
        painted_ = {};
    }
    host_ = chosen;
    if (host_) {
        HaloLayer::of(host_, true)->add(this);
    }
}

void Halo::refresh() {
    // The host is settled first, because the areas below are measured in its coordinates.
    chooseHost();
    if (!host_) {
        return;
    }
    // Stays empty for a hidden owner, so the update below just clears the old glows.
    QRect now;
    if (owner_->isVisible()) {
        now = boundsInOwner().translated(owner_->mapTo(host_, QPoint(0, 0))).toAlignedRect();
    }
    // The old area is repainted to wipe the glows from where they were, the new one to draw them.
    const QRect dirty = painted_ | now;
    painted_ = now;
    if (!dirty.isEmpty()) {
        host_->update(dirty);
    }
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            refresh();
            break;
        default:
            break;
        }
    }
    // The event is only observed; the owner still has to handle it.
    return false;
}

void Halo::paintInto(QPainter& painter, QWidget* host) {
    if (glows_.empty() || !owner_->isVisible() || !owner_->isVisibleTo(host)) {
        return;
    }
    const double dpr = host->devicePixelRatioF();
    if (images_.size() != glows_.size()) {
        images_.clear();
        imageAt_.clear();
        for (const Glow& glow : glows_) {
            const QRect area = glow.shape.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
            QImage mask(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(dpr);
            mask.fill(Qt::transparent);
            {
                QPainter p(&mask);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(-area.topLeft());
                p.fillPath(glow.shape, Qt::black);
            }
            const int m = paint::margin(glow.radius);
            // A transparent glow keeps its place with a null image. Without it the counts would
            // differ, and the pictures would be rebuilt at each paint.
            images_.push_back(glow.colour.alpha() == 0 ? QImage()
                                                       : paint::blurredShadow(mask, glow.colour, glow.radius));
            imageAt_.push_back(QPointF(area.topLeft()) + glow.offset - QPointF(m, m));
        }
    }
    painter.save();
    const QPointF origin = owner_->mapTo(host, QPoint(0, 0));
    const QPointF centre = QRectF(owner_->rect()).center() + origin;
    painter.translate(centre.x(), centre.y() - lift_);
    painter.scale(scale_, scale_);
    // Turns owner coordinates into offsets from the centre. With the owner of 100 by 40 at (30,
    // 10), the centre is (80, 30) in the host and this shift is (-50, -20); owner point (50, 20)
    // then lands at (80, 30 - lift_).
    painter.translate(-centre + origin);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale_ != 1);
    for (std::size_t i = 0; i < images_.size(); ++i) {
        if (!images_[i].isNull()) {
            painter.drawImage(imageAt_[i], images_[i]);
        }
    }
    painter.restore();
}

LiftEffect::LiftEffect(QObject* parent) : QGraphicsEffect(parent) {}

void LiftEffect::setTransform(double scale, double lift) {
    if (scale == scale_ && lift == lift_) {
        return;
    }
    scale_ = scale;
    lift_ = lift;
    updateBoundingRect();
    update();
}

QRectF LiftEffect::boundingRectFor(const QRectF& rect) const {
    // A widget of 100 by 40 at scale 1.1 and lift 4 gains 6 points left and right, 7 above and 3
    // below, each with 1 spare point included.
    const double grow = (scale_ - 1) / 2;
    return rect.adjusted(-rect.width() * grow - 1, -rect.height() * grow - std::abs(lift_) - 1, rect.width() * grow + 1,
                         rect.height() * grow + 1);
}

void LiftEffect::draw(QPainter* painter) {
    // At rest the source is drawn directly, without a pixmap passing through the transform.
    if (scale_ == 1 && lift_ == 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) {
        return;
    }
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->translate(centre.x(), centre.y() - lift_);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, source);
    painter->restore();
}

} // namespace vuzavo
