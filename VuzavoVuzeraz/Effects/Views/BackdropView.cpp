#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double driftSeconds = 16;

struct Cloud {
    RGB colour;
    double opacity;
    double diameter; // × h
    QPointF from;    // × (w, h)
    QPointF to;
};

const std::array<Cloud, 3> clouds{{
    {Theme::violet, 0.34, 0.95, {0.18, 0.42}, {0.3, 0.3}},
    {Theme::cyan, 0.22, 0.8, {0.56, 0.74}, {0.42, 0.86}},
    {Theme::magenta, 0.2, 0.85, {0.8, 0.1}, {0.92, 0.22}},
}};

// A disc of 0.6 d blurred by a radius of 90 points, as a radial gradient of radius d / 2.
void paintCloud(QPainter& painter, QPointF centre, double diameter, const QColor& colour) {
    double radius = diameter / 2;
    if (radius <= 0) return;
    double disc = 0.3 * diameter;
    double sigma = 45;
    QRadialGradient gradient(centre, radius);
    for (int i = 0; i <= 12; ++i) {
        double r = radius * i / 12;
        // The blurred edge of a disc: a smooth step from full inside to nothing outside.
        double x = (r - disc) / (sigma * 1.4142);
        double cover = 0.5 * std::erfc(x);
        QColor c = colour;
        c.setAlphaF(float(colour.alphaF() * cover * (i == 12 ? 0 : 1)));
        gradient.setColorAt(double(i) / 12, c);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

BackdropView::BackdropView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        recompose();
        update();
    });
}

double BackdropView::driftAt(double now) const {
    double elapsed = std::max(0.0, now - shownAt_);
    double cycle = std::fmod(elapsed, 2 * driftSeconds);
    double t = cycle < driftSeconds ? cycle / driftSeconds : 2 - cycle / driftSeconds;
    return t * t * (3 - 2 * t);
}

std::vector<QPointF> BackdropView::dotCentres(QSizeF size) {
    std::vector<QPointF> result;
    if (size.width() <= 14 || size.height() <= 14) return result;
    for (double y = 14; y < size.height(); y += 28) {
        for (double x = 14; x < size.width(); x += 28) result.emplace_back(x, y);
    }
    return result;
}

QImage BackdropView::render(double now) const {
    QImage image;
    renderInto(image, now);
    return image;
}

void BackdropView::renderInto(QImage& image, double now) const {
    QSize pixels = size() * devicePixelRatioF();
    if (pixels.isEmpty()) {
        image = {};
        return;
    }
    // The picture is drawn again into the same buffer, so a tenth of a second costs no allocation.
    if (image.size() != pixels) {
        image = QImage(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(devicePixelRatioF());
    }
    double w = width();
    double h = height();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, w, h), paint::colour(Theme::night));
    double drift = driftAt(now);
    for (const Cloud& cloud : clouds) {
        QPointF at = cloud.from + (cloud.to - cloud.from) * drift;
        paintCloud(painter, QPointF(at.x() * w, at.y() * h), cloud.diameter * h, paint::colour(cloud.colour, cloud.opacity));
    }
    if (!overlay_.isNull()) painter.drawImage(QPointF(0, 0), overlay_);
}

void BackdropView::recompose() {
    if (overlay_.size() != size() * devicePixelRatioF()) {
        overlay_ = {};
        QSize pixels = size() * devicePixelRatioF();
        if (!pixels.isEmpty()) {
            overlay_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            overlay_.setDevicePixelRatio(devicePixelRatioF());
            overlay_.fill(Qt::transparent);
            QPainter painter(&overlay_);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath dots;
            for (QPointF centre : dotCentres(size())) dots.addEllipse(centre, 0.75, 0.75);
            painter.fillPath(dots, paint::white(0.05));
            double w = width();
            double h = height();
            double outer = 0.75 * w;
            if (outer > 0) {
                QRadialGradient vignette(QPointF(w / 2, h / 2), outer);
                double inner = std::min(0.45 * h / outer, 1.0);
                vignette.setColorAt(0, Qt::transparent);
                vignette.setColorAt(inner, Qt::transparent);
                vignette.setColorAt(1, paint::colour(Theme::night, 0.75));
                painter.fillRect(QRectF(0, 0, w, h), vignette);
            }
        }
    }
    renderInto(picture_, Scheduler::main().now());
}

void BackdropView::paintEvent(QPaintEvent* event) {
    if (picture_.isNull() || picture_.size() != size() * devicePixelRatioF()) recompose();
    QPainter painter(this);
    if (picture_.isNull()) return;
    QRect area = event->rect();
    painter.drawImage(area, picture_, QRectF(QPointF(area.topLeft()) * devicePixelRatioF(), QSizeF(area.size()) * devicePixelRatioF()));
}

void BackdropView::showEvent(QShowEvent*) {
    shownAt_ = Scheduler::main().now();
    timer_.start();
}

void BackdropView::hideEvent(QHideEvent*) { timer_.stop(); }

void BackdropView::resizeEvent(QResizeEvent*) { picture_ = {}; }

} // namespace vuzavo
