#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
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

BackdropView::BackdropView(QWidget* parent) : QWidget(parent), ticker_(new FrameTicker(this, [this] { step(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ticker_->setRate(FrameRate::idle);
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

QImage BackdropView::render(double now) {
    QImage image;
    renderInto(image, now);
    return image;
}

void BackdropView::prepareLayers() {
    double ratio = devicePixelRatioF();
    QSize pixels = size() * ratio;
    if (overlay_.size() == pixels) return;
    overlay_ = {};
    clouds_ = {};
    if (pixels.isEmpty()) return;
    double w = width();
    double h = height();
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        double d = clouds[i].diameter * h;
        QImage cloud((QSizeF(d, d) * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        cloud.setDevicePixelRatio(ratio);
        cloud.fill(Qt::transparent);
        QPainter painter(&cloud);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCloud(painter, QPointF(d / 2, d / 2), d, paint::colour(clouds[i].colour, clouds[i].opacity));
        clouds_[i] = cloud;
    }
    overlay_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    overlay_.setDevicePixelRatio(ratio);
    overlay_.fill(Qt::transparent);
    QPainter painter(&overlay_);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dots;
    for (QPointF centre : dotCentres(size())) dots.addEllipse(centre, 0.75, 0.75);
    painter.fillPath(dots, paint::white(0.05));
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

void BackdropView::renderInto(QImage& image, double now) {
    prepareLayers();
    QSize pixels = size() * devicePixelRatioF();
    if (pixels.isEmpty()) {
        image = {};
        return;
    }
    // The picture is drawn again into the same buffer, so a composition costs no allocation.
    if (image.size() != pixels) {
        image = QImage(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(devicePixelRatioF());
    }
    double w = width();
    double h = height();
    // Filled by hand: Qt splits a solid fill of many rows over its thread pool. The clouds go
    // through the painter, whose blending is quicker than a plain loop at this size.
    image.fill(paint::colour(Theme::night));
    QPainter painter(&image);
    // Clouds land between pixels as they drift.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double drift = driftAt(now);
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const Cloud& cloud = clouds[i];
        QPointF at = cloud.from + (cloud.to - cloud.from) * drift;
        double d = cloud.diameter * h;
        painter.drawImage(QPointF(at.x() * w - d / 2, at.y() * h - d / 2), clouds_[i]);
    }
    painter.drawImage(QPointF(0, 0), overlay_);
    composedDrift_ = drift;
    ++compositions_;
}

void BackdropView::setRipple(const ShockRipple& ripple) {
    ripple_ = ripple;
    ticker_->setRate(ripple_.isRunning(Scheduler::main().now()) ? FrameRate::display : FrameRate::idle);
}

void BackdropView::step() {
    double now = Scheduler::main().now();
    if (ripple_.start) {
        // While the ripple runs every frame is composed and distorted; once it is over the
        // picture is composed clean once more.
        renderInto(picture_, now);
        if (ripple_.isRunning(now)) {
            ripple_.apply(picture_, QPointF(pos()), now, devicePixelRatioF());
        } else {
            ripple_.start.reset();
            ticker_->setRate(FrameRate::idle);
        }
        update();
        emit composed();
        return;
    }
    // The longest cloud path runs 0.14 of the width and 0.12 of the height; compose again once a
    // cloud has moved by composeTravel: a few colour levels at most on the blurred clouds.
    double drift = driftAt(Scheduler::main().now());
    double travel = std::abs(drift - composedDrift_) * std::hypot(0.14 * width(), 0.12 * height());
    if (picture_.isNull() || travel >= composeTravel) {
        renderInto(picture_, Scheduler::main().now());
        update();
        emit composed();
    }
}

const QImage& BackdropView::picture() {
    if (picture_.isNull() || picture_.size() != size() * devicePixelRatioF())
        renderInto(picture_, Scheduler::main().now());
    return picture_;
}

void BackdropView::paintEvent(QPaintEvent* event) {
    picture();
    QPainter painter(this);
    if (picture_.isNull()) return;
    QRect area = event->rect();
    painter.drawImage(area, picture_,
                      QRectF(QPointF(area.topLeft()) * devicePixelRatioF(), QSizeF(area.size()) * devicePixelRatioF()));
}

void BackdropView::showEvent(QShowEvent*) {
    shownAt_ = Scheduler::main().now();
    picture_ = {};
}

void BackdropView::resizeEvent(QResizeEvent*) { picture_ = {}; }

} // namespace vuzavo
