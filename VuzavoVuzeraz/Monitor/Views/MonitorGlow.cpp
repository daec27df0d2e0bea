/*
 * Paints soft glows from a store of finished pictures, so that rendering and blurring happen only
 * when a picture is missing. The drawing functions take the same path: build a key, look it up, on
 * a miss render the shape, blur it and store it, then paint what is stored. They share one static
 * list and one counter without a lock, so calls have to stay on a single thread.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <list>
#include <utility>

namespace vuzavo::MonitorGlow {

namespace {

// Either picture may be null: a fully transparent colour leaves no glow, and capsule and dot keep
// no drawing.
struct Sprite {
    QString key;
    QImage layer;   // the drawing itself (empty for glow-only sprites)
    QImage blurred; // its glow, larger by the blur's margin on every side
};

// A few dozen pictures at most: the panel's value texts, dots and capsules.
constexpr std::size_t keep = 96;
std::list<Sprite>& sprites() {
    static std::list<Sprite> list;
    return list;
}
int blurCount = 0;

const Sprite* find(const QString& key) {
    auto& list = sprites();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->key != key) continue;
        // Splicing relinks the node without copying it, so pointers to sprites stay valid through
        // reordering.
        list.splice(list.begin(), list, it); // most recent first
        return &list.front();
    }
    return nullptr;
}

// Call it only after find has missed, as equal keys are not merged. The reference holds until
// later stores push the sprite out: the 97th entry drops the one unused for longest, never the one
// just added.
const Sprite& store(Sprite sprite) {
    auto& list = sprites();
    list.push_front(std::move(sprite));
    if (list.size() > keep) list.pop_back();
    ++blurCount;
    return list.front();
}

double ratio(const QPainter& painter) { return painter.device() ? painter.device()->devicePixelRatioF() : 1.0; }

// The colour goes in as hex with its alpha: 20 by 10 in opaque white with radius 6 at ratio 2
// gives "20x10|ffffffff|6|2|".
QString baseKey(const QSizeF& size, const QColor& colour, double radius, double dpr) {
    return QStringLiteral("%1x%2|%3|%4|%5|")
        .arg(size.width())
        .arg(size.height())
        .arg(colour.rgba(), 0, 16)
        .arg(radius)
        .arg(dpr);
}

// The size is in points: 20 by 10 at ratio 2 makes 40 by 20 pixels, and paint still works in
// points because the ratio is set before the painter opens. Each side is at least one point, since
// a QImage with a zero side is null.
QImage layerOf(QSize size, double dpr, const std::function<void(QPainter&)>& paint) {
    QImage layer(QSize(std::max(1, size.width()), std::max(1, size.height())) * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p);
    return layer;
}

} // namespace

void draw(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, const QString& key,
          const std::function<void(QPainter&)>& paint, bool glowOnly) {
    if (bounds.isEmpty()) return;
    const double dpr = ratio(painter);
    // The whole points that contain the bounds: 10.5 to 30.5 becomes 10 to 31, so 21 wide.
    const QRect area = bounds.toAlignedRect();
    const QString full = baseKey(area.size(), colour, radius, dpr) + (glowOnly ? QStringLiteral("glow|") : QString()) + key;
    const Sprite* sprite = find(full);
    if (!sprite) {
        QImage layer = layerOf(area.size(), dpr, [&](QPainter& p) {
            // Lets paint use the coordinates of bounds although the layer starts at zero.
            p.translate(-area.topLeft());
            paint(p);
        });
        QImage blurred = colour.alpha() == 0 ? QImage() : paint::blurredShadow(layer, colour, radius);
        // Dropped only now, because the blur is made from it.
        if (glowOnly) layer = QImage();
        sprite = &store({full, std::move(layer), std::move(blurred)});
    }
    if (!sprite->blurred.isNull()) {
        const int m = paint::margin(radius);
        painter.drawImage(QPointF(area.topLeft()) - QPointF(m, m), sprite->blurred);
    }
    if (!sprite->layer.isNull()) painter.drawImage(QPointF(area.topLeft()), sprite->layer);
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& colour, double radius) {
    if (rect.width() <= 0 || rect.height() <= 0 || colour.alpha() == 0) return;
    const double dpr = ratio(painter);
    const double h = rect.height();
    // A capsule as wide as it is high plus a stretchable middle of 4 points.
    const QSizeF model(h + 4, h);
    const QString full = baseKey(model, colour, radius, dpr) + QStringLiteral("capsule");
    const Sprite* sprite = find(full);
    if (!sprite) {
        QImage mask = layerOf(QSize(static_cast<int>(std::ceil(model.width())), static_cast<int>(std::ceil(h))), dpr,
                              [&](QPainter& p) {
                                  p.setPen(Qt::NoPen);
                                  p.setBrush(Qt::white);
                                  p.drawPath(paint::capsule(QRectF(QPointF(0, 0), model)));
                              });
        sprite = &store({full, {}, paint::blurredShadow(mask, colour, radius)});
    }
    const QImage& image = sprite->blurred;
    const double m = paint::margin(radius);
    const double imageW = image.width() / dpr, imageH = image.height() / dpr;
    // With a height of 8 and a margin of 12 the picture is 36 wide: two ends of 16 and 4 between
    // them. A rect 100 wide then has a target of 124, whose middle 92 are stretched from a strip
    // one point wide.
    const double cap = m + h / 2; // the blurred end, up to the middle of the model's round end
    const QRectF target(rect.left() - m, rect.top() - m, rect.width() + 2 * m, imageH);
    // A rect narrower than its height has no room for two full ends, so each gets half the target
    // and the middle is left out.
    const double capW = std::min(cap, target.width() / 2);
    // drawImage takes its source rectangle in image pixels, hence the ratio.
    auto source = [&](double x, double w) { return QRectF(x * dpr, 0, w * dpr, image.height()); };
    painter.drawImage(QRectF(target.left(), target.top(), capW, imageH), image, source(0, capW));
    painter.drawImage(QRectF(target.right() - capW, target.top(), capW, imageH), image,
                      source(imageW - capW, capW));
    if (target.width() > 2 * capW)
        painter.drawImage(QRectF(target.left() + capW, target.top(), target.width() - 2 * capW, imageH), image,
                          source(cap, 1));
}

void dot(QPainter& painter, QPointF centre, double diameter, const QColor& colour, double radius) {
    if (colour.alpha() == 0 || diameter <= 0) return;
    const double dpr = ratio(painter);
    const QSizeF size(diameter, diameter);
    const QString full = baseKey(size, colour, radius, dpr) + QStringLiteral("dot");
    const Sprite* sprite = find(full);
    if (!sprite) {
        // A diameter of 5.5 sits in a square of 6 with 0.25 on each side, so the picture's middle
        // stays the circle's centre.
        const int side = static_cast<int>(std::ceil(diameter));
        QImage mask = layerOf(QSize(side, side), dpr, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF((side - diameter) / 2, (side - diameter) / 2, diameter, diameter));
        });
        sprite = &store({full, {}, paint::blurredShadow(mask, colour, radius)});
    }
    const double w = sprite->blurred.width() / dpr, h = sprite->blurred.height() / dpr;
    painter.drawImage(QPointF(centre.x() - w / 2, centre.y() - h / 2), sprite->blurred);
}

int blurs() { return blurCount; }

} // namespace vuzavo::MonitorGlow
