#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"

#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"
#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"
#include "VuzavoVuzeraz/Effects/Views/PerspectiveWarp.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vuzavo {

namespace {

constexpr double captionFade = 0.35; // seconds
constexpr double unitFade = 0.2;
// The height of the eye (as a share of its diameter) the readout's lines may fill, and how far
// its caption and unit may shrink to stay in it.
constexpr double eyeTextHeight = 0.72;
constexpr double minLineScale = 0.8;

struct ReadoutLines {
    QFont captionFont;
    paint::FittedText number;
    QFont unitFont;
    double gap = 0;
    double total = 0;
};

// Makes `layer` a transparent picture of the widget's size, clearing only `area` of a reused one.
void prepareLayer(QImage& layer, const QWidget& widget, QRect area) {
    double ratio = widget.devicePixelRatioF();
    QSize pixels = widget.size() * ratio;
    if (layer.size() != pixels) {
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        return;
    }
    QRect clear =
        QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect().intersected(layer.rect());
    for (int y = clear.top(); y <= clear.bottom(); ++y) {
        std::memset(layer.scanLine(y) + clear.left() * 4, 0, std::size_t(clear.width()) * 4);
    }
}

// The smallest area of a premultiplied picture holding every pixel that is not clear.
QRect inkedArea(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && row[first] == 0) ++first;
        if (first == image.width()) continue;
        int last = image.width() - 1;
        while (row[last] == 0) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect(0, 0, 1, 1) : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

DaziruView::DaziruView(ScanPhase phase, QWidget* parent)
    : QWidget(parent), phase_(phase), ticker_(new FrameTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_.setPhaseTargets(phase);
    ticker_->setRate(FrameRate::calm);
}

void DaziruView::setPhase(ScanPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    clock_.setPhaseTargets(phase);
    // The next picture works out the frame rate, also while idle motions rest.
    update();
}

void DaziruView::paintEvent(QPaintEvent*) {
    double now = Scheduler::main().now();
    // Idle, the frames come at the calm rate; the clock steps through the gap between them.
    clock_.tickThrough(now, 0.2);
    double glitch = EffectState::shared().glitchAmount(now);
    bool fast = glitch > 0 || clock_.speed > 0.6 || phase_ == ScanPhase::scanning || phase_ == ScanPhase::cleaning;
    ticker_->setRate(fast ? FrameRate::display : FrameRate::calm);
    // The swirl is drawn into a picture first: its own layers are laid onto a picture by hand, and
    // while the screen glitches the lens slices it.
    prepareLayer(layer_, *this, rect());
    {
        QPainter layerPainter(&layer_);
        DaziruRenderer::draw(layerPainter, size(), clock_);
    }
    if (glitch > 0) {
        LensEffect lens{
            QPointF(width() / 2.0, height() / 2.0), DaziruRenderer::eyeRadius(size()), 0, 0, glitch, clock_.time};
        lens.apply(layer_, layer_.devicePixelRatio());
    }
    QPainter painter(this);
    paint::byRect(painter, [&] { painter.drawImage(QPointF(0, 0), layer_); });
}

DaziruStageCore::DaziruStageCore(PointerState& pointer, QWidget* parent)
    : QWidget(parent), pointer_(pointer), ticker_(new FrameTicker(this, [this] { step(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_.isMain = true;
    clock_.setPhaseTargets(phase_);
    clock_.targetProgress = progress_;
    unitShown_ = ByteFormat::parts(0).unit;
    // The tilt follows the pointer at once, even while the stage only idles.
    connect(&pointer_, &PointerState::locationChanged, this, [this] { ticker_->setRate(FrameRate::display); });
}

QString DaziruStageCore::readoutKey(ScanPhase phase) {
    return QStringLiteral("readout.") + QString::fromUtf8(rawValue(phase).data(), qsizetype(rawValue(phase).size()));
}

void DaziruStageCore::setPhase(ScanPhase phase) {
    if (phase == phase_) return;
    ScanPhase old = phase_;
    phase_ = phase;
    clock_.setPhaseTargets(phase);
    if (old == ScanPhase::cleaning && phase == ScanPhase::clean) clock_.shockStart = clock_.time;
    captionFrom_ = old;
    captionSince_ = Scheduler::main().now();
    ticker_->setRate(FrameRate::display);
}

void DaziruStageCore::setBytes(std::int64_t bytes) {
    if (bytes == bytes_) return;
    double now = Scheduler::main().now();
    // A new count starts from the number shown at this moment.
    countFrom_ = countedBytes(countFrom_, double(bytes_), now - countSince_);
    countSince_ = now;
    bytes_ = bytes;
    QString unit = ByteFormat::parts(bytes).unit;
    if (unit != unitShown_) {
        unitFrom_ = unitShown_;
        unitShown_ = unit;
        unitSince_ = now;
    }
    ticker_->setRate(FrameRate::display);
}

void DaziruStageCore::setProgress(double progress) {
    progress_ = progress;
    clock_.targetProgress = progress;
}

void DaziruStageCore::setRipple(const ShockRipple& ripple) {
    ripple_ = ripple;
    ticker_->setRate(FrameRate::display);
}

void DaziruStageCore::setBackdrop(BackdropView* backdrop) {
    if (backdrop_) disconnect(backdrop_, nullptr, this, nullptr);
    backdrop_ = backdrop;
    if (backdrop) connect(backdrop, &BackdropView::composed, this, qOverload<>(&QWidget::update));
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop != nullptr);
    update();
}

void DaziruStageCore::releaseHidden() {
    // Each is made again once its size no longer matches, the readouts and glow when missing.
    layer_ = {};
    frame_ = {};
    piece_ = {};
    halo_ = {};
    slow_ = {};
    swirl_ = {};
    warpMap_.clear();
    readouts_ = {};
    glow_ = {};
}

double DaziruStageCore::countedBytes(double from, double to, double elapsed) {
    if (!(elapsed > 0)) return from;
    constexpr double omega = 2 * 3.141592653589793 / 0.28;
    constexpr double damping = 0.85;
    const double damped = omega * std::sqrt(1 - damping * damping);
    double decay = std::exp(-damping * omega * elapsed);
    double left = decay * (std::cos(damped * elapsed) + damping * omega / damped * std::sin(damped * elapsed));
    if (std::abs(left) < 1e-4) return to;
    return to + (from - to) * left;
}

std::pair<double, double> DaziruStageCore::tiltTargets(std::optional<QPointF> pointer, QSizeF size) {
    double w = size.width();
    double h = size.height();
    if (!pointer || Motion::reduced() || !(w > 0) || !(h > 0)) return {0, 0};
    double nx = std::clamp((pointer->x() - w / 2) / w, -1.0, 1.0);
    double ny = std::clamp((pointer->y() - h / 2) / h, -1.0, 1.0);
    return {-7 * ny, 7 * nx};
}

void DaziruStageCore::advance() {
    // The stage lies at the origin of the screen's "root" space.
    auto [tiltX, tiltY] = tiltTargets(pointer_.location(), size());
    clock_.targetTiltX = tiltX;
    clock_.targetTiltY = tiltY;
    // At rest the frames come at the calm rate; the clock steps through the gap between them.
    clock_.tickThrough(Scheduler::main().now(), 0.2);
}

bool DaziruStageCore::racing(double now) const {
    if (phase_ == ScanPhase::scanning || phase_ == ScanPhase::cleaning || clock_.speed > 0.6) return true;
    if (clock_.shockStart && clock_.time - *clock_.shockStart < 1.5) return true;
    if (EffectState::shared().glitchAmount(now) > 0 || ripple_.isRunning(now)) return true;
    if (std::abs(clock_.tiltX - clock_.targetTiltX) + std::abs(clock_.tiltY - clock_.targetTiltY) > 0.02) return true;
    if (std::abs(clock_.progress - clock_.targetProgress) > 0.001) return true;
    return now - captionSince_ < captionFade || now - unitSince_ < unitFade || now - countSince_ < 1.0;
}

QRect DaziruStageCore::layerArea() const {
    // The halo's reach; the shock wave's rings reach further.
    bool wide =
        (clock_.shockStart && clock_.time - *clock_.shockStart < 1.5) || ripple_.isRunning(Scheduler::main().now());
    if (wide) return rect();
    double reach = std::min(width(), height()) / 2.0 * 0.93 * 1.05 + 2;
    QPointF c(width() / 2.0, height() / 2.0);
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect().intersected(rect());
}

bool DaziruStageCore::tilted() const { return std::abs(clock_.tiltX) >= 0.01 || std::abs(clock_.tiltY) >= 0.01; }

QTransform DaziruStageCore::tiltTransform() const { return tiltTransform(size(), clock_.tiltX, clock_.tiltY); }

QTransform DaziruStageCore::tiltTransform(QSizeF size, double tiltX, double tiltY) {
    // Qt's rotations are seen from 1024 away, and its positive turn about the vertical axis
    // brings the right side nearer; scaling around them moves the eye to its distance.
    QPointF centre(size.width() / 2, size.height() / 2);
    double distance = std::max(size.width(), size.height()) / 0.45;
    double toQt = distance > 0 ? 1024 / distance : 1;
    // Qt applies the last step first.
    QTransform tilt;
    tilt.translate(centre.x(), centre.y());
    tilt.scale(1 / toQt, 1 / toQt);
    tilt.rotate(-tiltY, Qt::YAxis);
    tilt.rotate(tiltX, Qt::XAxis);
    tilt.scale(toQt, toQt);
    tilt.translate(-centre.x(), -centre.y());
    return tilt;
}

QRect DaziruStageCore::swirlArea() const {
    QRect drawn = layerArea();
    if (!tilted()) return drawn;
    return tiltTransform().mapRect(QRectF(drawn)).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(rect());
}

void DaziruStageCore::step() {
    // What the last frame covered too: a tilt that changes moves the swirl's bounds.
    update(swirlArea() | painted_);
}

void DaziruStageCore::paintEvent(QPaintEvent* event) {
    advance();
    double now = Scheduler::main().now();
    ticker_->setRate(racing(now) ? FrameRate::display : FrameRate::calm);
    QRect area = swirlArea();
    QRect drawn = layerArea();
    painted_ = area;
    QPointF centre(width() / 2.0, height() / 2.0);
    double eye = DaziruRenderer::eyeRadius(size());

    bool reduced = Motion::reduced();
    LensEffect lens;
    lens.center = centre;
    lens.eye = eye;
    lens.lens = reduced ? 0.35 : 0.45 + 0.55 * clock_.energy + 0.08 * std::sin(2.3 * clock_.phase);
    lens.aberration = reduced ? 0 : std::clamp((clock_.speed - 2) / 1.2, 0.0, 1.0);
    lens.glitch = EffectState::shared().glitchAmount(now);
    lens.time = clock_.time;
    // The eye's content is drawn by the stage, so the lens enlarges it as it is drawn.
    lens.magnifiesPixels = false;

    // In steps of half a percent, so the number's glow is made again only now and then.
    double magnification = std::round(lens.magnification() * 200) / 200;
    bool tilted = this->tilted();
    QTransform tilt = tiltTransform();
    QPainter painter(this);
    if (backdrop_) {
        paintOverBackdrop(painter, event->region(), drawn, magnification, lens, tilted ? &tilt : nullptr);
        return;
    }

    // The swirl and the readout go into a picture first: the lens works on it, and the tilt
    // draws it in perspective.
    prepareLayer(layer_, *this, drawn);
    {
        QPainter layer(&layer_);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setRenderHint(QPainter::TextAntialiasing);
        DaziruRenderer::draw(layer, size(), clock_);
        paintReadout(layer, centre, eye, now, magnification);
    }
    lens.apply(layer_, layer_.devicePixelRatio());
    ripple_.apply(layer_, QPointF(pos()), now, layer_.devicePixelRatio());

    painter.setClipRegion(event->region());
    QRectF source(QPointF(drawn.topLeft()) * layer_.devicePixelRatio(),
                  QSizeF(drawn.size()) * layer_.devicePixelRatio());
    if (!tilted) {
        painter.drawImage(drawn.topLeft(), layer_, source);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(tilt);
    painter.drawImage(QRectF(drawn), layer_, source);
}

namespace {

QRect toPixels(QRect r, double ratio) {
    return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
}

// A transparent picture of `pixels` at ratio 1, left as it is when it has that size already.
void ensurePicture(QImage& image, QSize pixels) {
    if (image.size() == pixels) return;
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
}

// A picture over `area` of `image`'s pixels, sharing them.
QImage pieceOf(const QImage& image, QRect area, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    // The image may be in use by a painter: its bits are reached without detaching it.
    return QImage(const_cast<uchar*>(image.constBits()) + area.top() * image.bytesPerLine() + area.left() * 4,
                  area.width(), area.height(), image.bytesPerLine(), format);
}

// The picture Qt paints the window into, when it is a plain one on whole pixels at the stage's
// scale; `origin` is then where the stage's top left lies on it.
QImage* windowPicture(QPainter& painter, double ratio, QPoint& origin) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* picture = static_cast<QImage*>(engine->paintDevice());
    if (picture->format() != QImage::Format_RGB32 && picture->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio) return nullptr;
    origin = QPoint(int(std::lround(toDevice.dx())), int(std::lround(toDevice.dy())));
    if (std::abs(toDevice.dx() - origin.x()) > 1e-6 || std::abs(toDevice.dy() - origin.y()) > 1e-6) return nullptr;
    return picture;
}

} // namespace

QPoint DaziruStageCore::backdropOffset() const {
    return (QPointF(backdrop_->mapFrom(window(), mapTo(window(), QPoint(0, 0)))) * devicePixelRatioF()).toPoint();
}

void DaziruStageCore::copyBackdrop(QImage& image, QPoint offset) const {
    const QImage& under = backdrop_->picture();
    const std::uint32_t night = paint::colour(Theme::night).rgb();
    int to = image.width();
    int copyFrom = std::clamp(offset.x(), 0, under.width()) - offset.x();
    int copyTo = std::clamp(to + offset.x(), 0, under.width()) - offset.x();
    for (int y = 0; y < image.height(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        int sourceY = y + offset.y();
        if (sourceY < 0 || sourceY >= under.height() || copyTo <= copyFrom) {
            std::fill(out, out + to, night);
            continue;
        }
        const auto* in = reinterpret_cast<const std::uint32_t*>(under.constScanLine(sourceY));
        std::fill(out, out + std::max(0, copyFrom), night);
        std::memcpy(out + copyFrom, in + copyFrom + offset.x(), std::size_t(copyTo - copyFrom) * 4);
        std::fill(out + std::max(copyTo, 0), out + to, night);
    }
}

void DaziruStageCore::prepareFrame() {
    // Premultiplied, yet opaque everywhere: the swirl's layers are laid onto it by hand, and Qt
    // is handed it as an opaque picture.
    double ratio = devicePixelRatioF();
    QSize pixels = size() * ratio;
    if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(ratio);
}

void DaziruStageCore::blitFrame(QPainter& painter, QRect target) const {
    target = target.intersected(frame_.rect());
    if (target.isEmpty()) return;
    // An opaque picture in the window's own format, whole, on whole pixels: Qt copies it row by
    // row (a part of a picture goes through its threaded span filling).
    QImage part = pieceOf(frame_, target, QImage::Format_RGB32);
    part.setDevicePixelRatio(frame_.devicePixelRatio());
    painter.drawImage(QPointF(target.topLeft()) / frame_.devicePixelRatio(), part);
}

const std::uint32_t* DaziruStageCore::backdropRows(QSize pixels) {
    const QImage& under = backdrop_->picture();
    QPoint offset = backdropOffset();
    // The stage lies on its backdrop (as it does on every screen): rows are read from the
    // backdrop's own picture. Otherwise a piece of the stage's size is copied, night beyond.
    if (under.format() == QImage::Format_RGB32 && under.rect().contains(QRect(offset, pixels))) {
        piece_ = {};
        underStride_ = under.bytesPerLine() / 4;
        return reinterpret_cast<const std::uint32_t*>(under.constScanLine(offset.y())) + offset.x();
    }
    if (piece_.size() != pixels || backdrop_->compositions() != pieceCompositions_ || offset != pieceOffset_) {
        ensurePicture(piece_, pixels);
        copyBackdrop(piece_, offset);
        pieceCompositions_ = backdrop_->compositions();
        pieceOffset_ = offset;
    }
    underStride_ = piece_.bytesPerLine() / 4;
    return reinterpret_cast<const std::uint32_t*>(piece_.constBits());
}

void DaziruStageCore::paintOverBackdrop(QPainter& painter, const QRegion& region, QRect area, double scale,
                                        const LensEffect& lens, const QTransform* tilt) {
    double ratio = devicePixelRatioF();
    QSize pixels = size() * ratio;
    QRect swirl = toPixels(area, ratio).intersected(QRect(QPoint(0, 0), pixels));
    const std::uint32_t* under = backdropRows(pixels);
    auto underRow = [&](int y) { return under + std::ptrdiff_t(y) * underStride_; };
    // The halo and the bloom over it, made again only when a step of theirs shows: the bloom
    // breathes a few steps a second, the halo follows the energy.
    std::array<int, 3> slow = DaziruRenderer::slowKey(size(), clock_);
    auto drawn = [&](QImage& image, DaziruRenderer::Layers layers) {
        QImage canvas = pieceOf(image, swirl);
        QPainter layer(&canvas);
        layer.translate(-swirl.topLeft());
        layer.scale(ratio, ratio);
        DaziruRenderer::draw(layer, size(), clock_, layers);
    };
    // A shock wave widens the swirl's box; the slow layers lie within the narrow one, yet are made
    // for the box in use.
    bool resized = halo_.size() != pixels || swirl != slowArea_;
    slowArea_ = swirl;
    bool haloMade = resized || slow[0] != haloStep_;
    if (haloMade) {
        ensurePicture(halo_, pixels);
        halo_.fill(Qt::transparent);
        drawn(halo_, DaziruRenderer::Layers::halo);
        haloStep_ = slow[0];
    }
    if (haloMade || slow != slowKey_) {
        ensurePicture(slow_, pixels);
        // Only the swirl's box is read from it; when the bloom alone breathed, only its widest
        // reach (at full pulse and energy) is laid anew over the halo.
        QRect anew = swirl;
        if (!haloMade) {
            double reach = DaziruRenderer::bloomReach(size());
            QPointF c(width() / 2.0, height() / 2.0);
            anew = toPixels(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect(), ratio)
                       .intersected(swirl);
        }
        for (int y = anew.top(); y <= anew.bottom(); ++y) {
            std::memcpy(slow_.scanLine(y) + anew.left() * 4, halo_.constScanLine(y) + anew.left() * 4,
                        std::size_t(anew.width()) * 4);
        }
        drawn(slow_, DaziruRenderer::Layers::bloom);
        slowKey_ = slow;
    }

    // Laid over the backdrop straight into the picture Qt paints the window into, else into a
    // frame of the stage's own that is copied over.
    double now = Scheduler::main().now();
    QRect bounds = toPixels(region.boundingRect(), ratio).intersected(QRect(QPoint(0, 0), pixels));
    QPoint origin;
    QImage* target = windowPicture(painter, ratio, origin);
    if (!target || !target->rect().contains(bounds.translated(origin))) {
        prepareFrame();
        target = &frame_;
        origin = {};
    }
    auto* bits = const_cast<uchar*>(target->constBits());
    auto targetRow = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(bits + (y + origin.y()) * target->bytesPerLine()) + origin.x();
    };

    // The moving layers and the readout over a copy of the slow ones, all of it within the swirl's
    // box: the same picture the swirl alone would make, laid over the backdrop below.
    ensurePicture(swirl_, pixels);
    for (int y = swirl.top(); y <= swirl.bottom(); ++y) {
        std::memcpy(swirl_.scanLine(y) + swirl.left() * 4, slow_.constScanLine(y) + swirl.left() * 4,
                    std::size_t(swirl.width()) * 4);
    }
    if (!swirl.isEmpty()) {
        QImage canvas = pieceOf(swirl_, swirl);
        QPainter layer(&canvas);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setRenderHint(QPainter::TextAntialiasing);
        layer.translate(-swirl.topLeft());
        layer.scale(ratio, ratio);
        DaziruRenderer::draw(layer, size(), clock_, DaziruRenderer::Layers::moving);
        paintReadout(layer, QPointF(width() / 2.0, height() / 2.0), DaziruRenderer::eyeRadius(size()), now, scale);
    }

    // The glitch and the fringes while racing, the shock ripple: on the swirl alone.
    if (lens.glitch > 0 || lens.aberration > 0) lens.apply(swirl_, ratio);
    if (ripple_.isRunning(now)) ripple_.apply(swirl_, QPointF(pos()), now, ratio);

    // Row by row, the backdrop's piece, with the swirl laid over it within its box when it stands
    // straight; a tilted swirl is warped over the piece afterwards.
    for (const QRect& part : region) {
        QRect rows = toPixels(part, ratio).intersected(bounds);
        int left = std::max(rows.left(), swirl.left());
        int right = tilt ? left - 1 : std::min(rows.right(), swirl.right());
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            std::uint32_t* out = targetRow(y);
            const std::uint32_t* below = underRow(y);
            if (y < swirl.top() || y > swirl.bottom() || left > right) {
                std::memcpy(out + rows.left(), below + rows.left(), std::size_t(rows.width()) * 4);
                continue;
            }
            std::memcpy(out + rows.left(), below + rows.left(), std::size_t(left - rows.left()) * 4);
            DaziruRenderer::layOver(out + left, below + left,
                                    reinterpret_cast<const std::uint32_t*>(swirl_.constScanLine(y)) + left,
                                    right - left + 1);
            std::memcpy(out + right + 1, below + right + 1, std::size_t(rows.right() - right) * 4);
        }
    }
    if (tilt) {
        // Warped here on this thread: the painter spreads a perspective fill over its pool.
        QImage canvas = pieceOf(*target, bounds.translated(origin));
        QTransform toCanvas =
            perspective_warp::pixelTransform(*tilt, ratio) * QTransform::fromTranslate(-bounds.left(), -bounds.top());
        // The swirl lands within its box alone; what else repaints around it (views above it
        // moving) takes no warp. A steady tilt repaints the same box each frame (the whole stage
        // when the backdrop moved): where its pixels sample is kept.
        QRect landing = toPixels(swirlArea(), ratio).intersected(bounds);
        QRegion warped;
        for (const QRect& part : region) warped += toPixels(part, ratio).intersected(landing);
        warped.translate(-bounds.topLeft());
        bool steady = warped.rectCount() == 1;
        for (const QRect& clip : warped)
            perspective_warp::warpOver(canvas, clip, swirl_, swirl, toCanvas, steady ? &warpMap_ : nullptr);
    }
    if (target == &frame_) {
        for (const QRect& part : region) blitFrame(painter, toPixels(part, ratio));
    }
}

void DaziruStageCore::paintReadout(QPainter& painter, QPointF centre, double eye, double now, double scale) {
    bool calm = Motion::reduced();
    bool settled = calm || (now - captionSince_ >= captionFade && now - unitSince_ >= unitFade &&
                            countedBytes(countFrom_, double(bytes_), now - countSince_) == double(bytes_));
    double ratio = std::sqrt(std::abs(painter.combinedTransform().determinant()));
    if (!settled || painter.combinedTransform().type() > QTransform::TxScale || !(ratio > 0)) {
        paintReadoutContent(painter, centre, eye, now, scale);
        return;
    }
    QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(scale)
                      .arg(captionKey(phase_))
                      .arg(bytes_)
                      .arg(centre.x())
                      .arg(centre.y())
                      .arg(eye)
                      .arg(ratio);
    auto found =
        std::find_if(readouts_.begin(), readouts_.end(), [&](const ReadoutPicture& p) { return p.key == key; });
    if (found == readouts_.end()) {
        // Everything the readout draws: the texts within the eye's width, the number's glow beyond.
        double reach = (eye + paint::margin(30) + 40) * scale;
        QRectF area(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
        QPointF origin(std::floor(area.left() * ratio) / ratio, std::floor(area.top() * ratio) / ratio);
        ReadoutPicture picture{
            key, QImage((area.size() * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied), origin,
            std::make_shared<paint::TextCutMemory>()};
        picture.image.fill(Qt::transparent);
        {
            QPainter p(&picture.image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(ratio, ratio);
            p.translate(-origin);
            picture.cuts->paint([&] { paintReadoutContent(p, centre, eye, now, scale); });
        }
        // Kept without its clear margins: the picture is laid over the swirl every frame.
        QRect inked = inkedArea(picture.image);
        picture.image = picture.image.copy(inked);
        picture.origin += QPointF(inked.topLeft()) / ratio;
        picture.image.setDevicePixelRatio(ratio);
        // An idle lens breathes through a handful of scales.
        if (readouts_.size() >= 8) readouts_.erase(readouts_.begin());
        readouts_.push_back(std::move(picture));
        found = readouts_.end() - 1;
    }
    found->cuts->replay();
    DaziruRenderer::drawPicture(painter, found->origin, found->image);
}

void DaziruStageCore::paintReadoutAtRest(QPainter& painter) {
    paintReadoutContent(painter, QPointF(width() / 2.0, height() / 2.0), DaziruRenderer::eyeRadius(size()),
                        Scheduler::main().now(), 1);
}

void DaziruStageCore::paintReadoutContent(QPainter& painter, QPointF centre, double eye, double now, double scale) {
    if (scale == 1) {
        paintReadoutLines(painter, centre, eye, now);
        return;
    }
    // The lens enlarges the readout through the painter, not through its fonts: a breathing lens
    // passes through a dozen scales, and fonts of as many sizes would each be made once and kept
    // in Qt's font cache, whose trimming then wakes the window for a minute after every scan; the
    // number's glow would be blurred anew at each size too.
    painter.save();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintReadoutLines(painter, centre, eye, now);
    painter.restore();
}

void DaziruStageCore::paintReadoutLines(QPainter& painter, QPointF centre, double eye, double now) {
    double width = 2 * eye * 0.74;
    if (width <= 0) return;
    bool calm = Motion::reduced();
    double counted = calm ? double(bytes_) : countedBytes(countFrom_, double(bytes_), now - countSince_);
    ByteParts parts = ByteFormat::parts(std::int64_t(std::llround(std::max(counted, 0.0))));

    // The caption, number and unit stand inside the eye: in a small swirl they shrink, or the
    // ring would be drawn over the caption and the unit. The number gives way most; the small
    // lines only as far as they stay readable.
    const double eyeTextRoom = 2 * eye * eyeTextHeight;
    auto layOut = [&](double size, double numberSize) {
        ReadoutLines r;
        r.captionFont = paint::font(10.5 * size, QFont::DemiBold, paint::Design::monospaced);
        r.captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 3.5 * size);
        // A number shrinks as far as it must to stay whole: a cut figure reads as a wrong one.
        r.number = paint::fit(parts.number, paint::font(62 * numberSize, QFont::Thin, paint::Design::rounded), width, 0);
        r.unitFont = paint::font(13 * size, QFont::Medium, paint::Design::monospaced);
        r.unitFont.setLetterSpacing(QFont::AbsoluteSpacing, 4 * size);
        r.gap = 4 * size;
        r.total = paint::lineHeight(r.captionFont) + r.gap + paint::lineHeight(r.number.font) + r.gap +
                  paint::lineHeight(r.unitFont);
        return r;
    };
    double lines = 1;
    double numberSize = 1;
    ReadoutLines readout = layOut(lines, numberSize);
    if (readout.total > eyeTextRoom) {
        lines = std::clamp(eyeTextRoom / readout.total, minLineScale, 1.0);
        readout = layOut(lines, numberSize);
        // The number as it was fitted to the width, made smaller still to the height left.
        for (int pass = 0; pass < 3 && readout.total > eyeTextRoom; ++pass) {
            const double numberHeight = paint::lineHeight(readout.number.font);
            const double numberRoom = eyeTextRoom - (readout.total - numberHeight);
            const double fitted = readout.number.font.pointSizeF() / paint::font(62, QFont::Thin).pointSizeF();
            numberSize = fitted * std::max(0.1, numberRoom / numberHeight);
            readout = layOut(lines, numberSize);
        }
    }
    // Each line's corners stand inside the eye's clear middle too: in a small swirl the caption at
    // the top and the unit at the foot would otherwise lie on the inner ring. All shrink together,
    // to a third at least.
    const QString captionText = text(captionKey(phase_));
    auto clear = [&](const ReadoutLines& r) {
        const double widths[] = {std::min(paint::textWidth(captionText, r.captionFont), width - 24),
                                 r.number.width, paint::textWidth(parts.unit, r.unitFont)};
        const double heights[] = {paint::lineHeight(r.captionFont), paint::lineHeight(r.number.font),
                                  paint::lineHeight(r.unitFont)};
        double top = -r.total / 2;
        for (int i = 0; i < 3; ++i) {
            const QRectF band(0, top, 0, heights[i]);
            if (!EyeReadout::withinEye(eye, QPointF(), band, widths[i])) return false;
            top += heights[i] + r.gap;
        }
        return true;
    };
    if (!clear(readout)) {
        double low = 0.3, high = 1;
        for (int step = 0; step < 12; ++step) {
            const double middle = (low + high) / 2;
            (clear(layOut(lines * middle, numberSize * middle)) ? low : high) = middle;
        }
        readout = layOut(lines * low, numberSize * low);
    }
    // Still taller than the eye: the ring covers the caption, which a review run must learn of.
    if (readout.total > eyeTextRoom + 0.5)
        paint::noteCut(text(captionKey(phase_)), text(captionKey(phase_)), readout.total, eyeTextRoom);
    const QFont captionFont = readout.captionFont;
    const paint::FittedText number = readout.number;
    const QFont unitFont = readout.unitFont;

    double captionHeight = paint::lineHeight(captionFont);
    double numberHeight = paint::lineHeight(number.font);
    double unitHeight = paint::lineHeight(unitFont);
    double gap = readout.gap;
    double total = readout.total;
    double top = centre.y() - total / 2;
    double left = centre.x() - width / 2;

    // The caption: on a phase change the old one fades out and the new one fades in from 0.9 of
    // its size.
    auto caption = [&](ScanPhase phase, double opacity, double scale) {
        if (opacity <= 0.004) return;
        const QString label = text(captionKey(phase));
        const double room = std::max(0.0, width - 24 * scale);
        // The letter spacing gives way before the letters shrink (fitting scales the face only).
        QFont font = captionFont;
        if (paint::textWidth(label, font) > room && label.size() > 1) {
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            const double bare = paint::textWidth(label, font);
            font.setLetterSpacing(QFont::AbsoluteSpacing, std::clamp((room - bare) / double(label.size()), 0.0, 3.5 * scale));
        }
        paint::FittedText fitted = paint::fit(label, font, room, 0.6);
        QRectF box(left, top, width, captionHeight);
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        if (scale != 1) {
            painter.translate(box.center());
            painter.scale(scale, scale);
            painter.translate(-box.center());
        }
        painter.setFont(fitted.font);
        painter.setPen(paint::colour(Theme::cyan, 0.9));
        painter.drawText(box, Qt::AlignCenter, fitted.text);
        painter.restore();
    };
    double c = calm ? 1 : Animation::easeInOutAt((now - captionSince_) / captionFade);
    if (c < 1) caption(captionFrom_, 1 - c, 0.9 + 0.1 * (1 - c));
    caption(phase_, c, 0.9 + 0.1 * c);

    QRectF numberBox(left, top + captionHeight + gap, width, numberHeight);
    paintNumber(painter, numberBox, number.text, number.font);

    QRectF unitBox(left, numberBox.bottom() + gap, width, unitHeight);
    painter.setFont(unitFont);
    double u = calm ? 1 : Animation::easeInOutAt((now - unitSince_) / unitFade);
    if (u < 1 && !unitFrom_.isEmpty()) {
        painter.setPen(paint::white(0.6 * (1 - u)));
        painter.drawText(unitBox, Qt::AlignCenter, unitFrom_);
    }
    painter.setPen(paint::white(0.6 * u));
    painter.drawText(unitBox, Qt::AlignCenter, parts.unit);
}

void DaziruStageCore::paintNumber(QPainter& painter, QRectF numberBox, const QString& number, const QFont& font) {
    // The glow is laid out in the number's box, so a box of another size (a resized stage) needs
    // a new one even for the same number.
    if (glowText_ != number || glowSize_ != font.pointSizeF() || glowBox_ != numberBox.size() || glow_.isNull()) {
        // Two cyan glows behind the number, blurred once per number.
        QImage mask(numberBox.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(QPointF(0, 0), numberBox.size()), Qt::AlignCenter, number);
        }
        QImage wide = paint::blurredShadow(mask, paint::colour(Theme::cyan, 0.4), 30);
        QImage narrow = paint::blurredShadow(mask, paint::colour(Theme::cyan, 0.85), 14);
        int wideMargin = paint::margin(30);
        glow_ = QImage(wide.size(), QImage::Format_ARGB32_Premultiplied);
        glow_.fill(Qt::transparent);
        {
            QPainter p(&glow_);
            p.drawImage(0, 0, wide);
            int offset = wideMargin - paint::margin(14);
            p.drawImage(offset, offset, narrow);
        }
        glowText_ = number;
        glowSize_ = font.pointSizeF();
        glowBox_ = numberBox.size();
    }
    int wideMargin = paint::margin(30);
    // Whole pixels and no antialiasing: the glow is copied rather than filled span by span.
    QPointF at = numberBox.topLeft() - QPointF(wideMargin, wideMargin);
    if (painter.transform().type() <= QTransform::TxTranslate) at = QPointF(std::round(at.x()), std::round(at.y()));
    DaziruRenderer::drawPicture(painter, at, glow_);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(numberBox, Qt::AlignCenter, number);
}

} // namespace vuzavo
