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
    explicit HaloLayer(QWidget* host) : QObject(host), m_host(host) { host->installEventFilter(this); }

    static HaloLayer* of(QWidget* host, bool create) {
        for (QObject* child : host->children()) {
            if (auto* layer = dynamic_cast<HaloLayer*>(child)) {
                return layer;
            }
        }
        return create ? new HaloLayer(host) : nullptr;
    }

    void add(Halo* halo) {
        if (std::find(m_halos.begin(), m_halos.end(), halo) == m_halos.end()) {
            m_halos.push_back(halo);
        }
    }
    void remove(Halo* halo) { m_halos.erase(std::remove(m_halos.begin(), m_halos.end(), halo), m_halos.end()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_host || event->type() != QEvent::Paint || m_painting || m_halos.empty()) {
            return false;
        }
        // Let the host paint itself first (event() does not pass through filters again), then
        // put the glows over it; the host's children are painted after this returns.
        m_painting = true;
        static_cast<QObject*>(m_host)->event(event);
        m_painting = false;
        QPainter painter(m_host);
        painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
        const auto halos = m_halos;
        for (Halo* halo : halos) {
            halo->paintInto(painter, m_host);
        }
        return true;
    }

private:
    QWidget* m_host;
    std::vector<Halo*> m_halos;
    bool m_painting = false;
};

} // namespace

Halo::Halo(QWidget* owner) : QObject(owner), m_owner(owner) {
    owner->installEventFilter(this);
    chooseHost();
}

Halo::~Halo() {
    if (m_host) {
        if (auto* layer = HaloLayer::of(m_host, false)) {
            layer->remove(this);
        }
        if (!m_painted.isEmpty()) {
            m_host->update(m_painted);
        }
    }
}

void Halo::setGlows(std::vector<Glow> glows) {
    if (glows == m_glows) {
        return;
    }
    m_glows = std::move(glows);
    m_images.clear();
    m_imageAt.clear();
    refresh();
}

void Halo::setTransform(double scale, double lift) {
    if (scale == m_scale && lift == m_lift) {
        return;
    }
    m_scale = scale;
    m_lift = lift;
    refresh();
}

QRectF Halo::boundsInOwner() const {
    QRectF bounds;
    for (const Glow& glow : m_glows) {
        if (glow.colour.alpha() == 0) {
            continue;
        }
        const double m = paint::margin(glow.radius);
        bounds |= glow.shape.boundingRect().translated(glow.offset).adjusted(-m, -m, m, m);
    }
    if (bounds.isEmpty()) {
        return bounds;
    }
    const QPointF centre = QRectF(m_owner->rect()).center();
    QTransform t;
    t.translate(centre.x(), centre.y() - m_lift);
    t.scale(m_scale, m_scale);
    t.translate(-centre.x(), -centre.y());
    return t.mapRect(bounds).adjusted(-1, -1, 1, 1);
}

void Halo::chooseHost() {
    // The nearest ancestor whose rectangle holds the glows; the window when none does.
    const QRectF bounds = boundsInOwner();
    QWidget* chosen = nullptr;
    for (QWidget* ancestor = m_owner->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        chosen = ancestor;
        const QRectF mapped = bounds.translated(m_owner->mapTo(ancestor, QPoint(0, 0)));
        if (QRectF(ancestor->rect()).contains(mapped) || ancestor->isWindow()) {
            break;
        }
    }
    if (chosen == m_host) {
        return;
    }
    if (m_host) {
        if (auto* layer = HaloLayer::of(m_host, false)) {
            layer->remove(this);
        }
        if (!m_painted.isEmpty()) {
            m_host->update(m_painted);
        }
        m_painted = {};
    }
    m_host = chosen;
    if (m_host) {
        HaloLayer::of(m_host, true)->add(this);
    }
}

void Halo::refresh() {
    chooseHost();
    if (!m_host) {
        return;
    }
    QRect now;
    if (m_owner->isVisible()) {
        now = boundsInOwner().translated(m_owner->mapTo(m_host, QPoint(0, 0))).toAlignedRect();
    }
    const QRect dirty = m_painted | now;
    m_painted = now;
    if (!dirty.isEmpty()) {
        m_host->update(dirty);
    }
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_owner) {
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
    return false;
}

void Halo::paintInto(QPainter& painter, QWidget* host) {
    if (m_glows.empty() || !m_owner->isVisible() || !m_owner->isVisibleTo(host)) {
        return;
    }
    const double dpr = host->devicePixelRatioF();
    if (m_images.size() != m_glows.size()) {
        m_images.clear();
        m_imageAt.clear();
        for (const Glow& glow : m_glows) {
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
            m_images.push_back(glow.colour.alpha() == 0 ? QImage()
                                                        : paint::blurredShadow(mask, glow.colour, glow.radius));
            m_imageAt.push_back(QPointF(area.topLeft()) + glow.offset - QPointF(m, m));
        }
    }
    painter.save();
    const QPointF origin = m_owner->mapTo(host, QPoint(0, 0));
    const QPointF centre = QRectF(m_owner->rect()).center() + origin;
    painter.translate(centre.x(), centre.y() - m_lift);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre + origin);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_scale != 1);
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (!m_images[i].isNull()) {
            painter.drawImage(m_imageAt[i], m_images[i]);
        }
    }
    painter.restore();
}

LiftEffect::LiftEffect(QObject* parent) : QGraphicsEffect(parent) {}

void LiftEffect::setTransform(double scale, double lift) {
    if (scale == m_scale && lift == m_lift) {
        return;
    }
    m_scale = scale;
    m_lift = lift;
    updateBoundingRect();
    update();
}

QRectF LiftEffect::boundingRectFor(const QRectF& rect) const {
    const double grow = (m_scale - 1) / 2;
    return rect.adjusted(-rect.width() * grow - 1, -rect.height() * grow - std::abs(m_lift) - 1,
                         rect.width() * grow + 1, rect.height() * grow + 1);
}

void LiftEffect::draw(QPainter* painter) {
    if (m_scale == 1 && m_lift == 0) {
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
    painter->translate(centre.x(), centre.y() - m_lift);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, source);
    painter->restore();
}

} // namespace vuzavo
