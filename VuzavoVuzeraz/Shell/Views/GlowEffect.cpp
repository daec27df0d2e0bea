/*
 * Draws a widget's blurred glows and then a snapshot of the widget over them, both through one
 * scale-and-lift transform. The setters store their values, then ask for new bounds and a repaint;
 * draw() does the blurring and keeps the images for later frames. The bounds have to cover the
 * glows as well as the widget, since Qt takes them as the area the effect may paint.
 */
#include "VuzavoVuzeraz/Shell/Views/GlowEffect.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

GlowEffect::GlowEffect(QObject* parent) : QGraphicsEffect(parent) {}

void GlowEffect::setGlows(std::vector<Glow> glows)
{
    if (glows == m_glows) {
        return;
    }
    m_glows = std::move(glows);
    // draw() rebuilds when the counts differ, so new glows of the same number would keep the old
    // pictures without this.
    m_cache.clear();
    m_cacheAt.clear();
    updateBoundingRect();
    update();
}

void GlowEffect::setTransform(double scale, double lift)
{
    if (scale == m_scale && lift == m_lift) {
        return;
    }
    m_scale = scale;
    m_lift = lift;
    updateBoundingRect();
    update();
}

QRectF GlowEffect::boundingRectFor(const QRectF& rect) const
{
    QRectF bounds = rect;
    for (const Glow& glow : m_glows) {
        const double m = paint::margin(glow.radius);
        bounds |= glow.shape.boundingRect().translated(glow.offset).adjusted(-m, -m, m, m);
    }
    // Half the growth goes to either side: at scale 1.1, bounds 200 wide gain 10 points left and
    // right, plus 1 for soft edges.
    const double grow = (m_scale - 1) / 2;
    bounds.adjust(-bounds.width() * grow - 1, -bounds.height() * grow - std::abs(m_lift) - 1,
                  bounds.width() * grow + 1, bounds.height() * grow + 1);
    return bounds;
}

void GlowEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) {
        return;
    }
    const QRectF sourceRect = sourceBoundingRect(Qt::LogicalCoordinates);
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    if (m_cache.size() != m_glows.size()) {
        m_cache.clear();
        m_cacheAt.clear();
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
            m_cache.push_back(paint::blurredShadow(mask, glow.colour, glow.radius));
            // The blur reaches m points past the mask, so the picture starts that much further up
            // and left: area at 9, margin 20, offset 4 gives -7.
            m_cacheAt.push_back(QPointF(area.topLeft()) + glow.offset - QPointF(m, m));
        }
    }

    painter->save();
    const QPointF centre = sourceRect.center();
    painter->translate(centre.x(), centre.y() - m_lift);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    for (std::size_t i = 0; i < m_cache.size(); ++i) {
        painter->drawImage(m_cacheAt[i], m_cache[i]);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_scale != 1);
    painter->drawPixmap(offset, source);
    painter->restore();
}

} // namespace vuzavo
