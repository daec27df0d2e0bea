#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A disc of 0.6 d blurred by a radius of 90 points, as a radial gradient of radius d / 2;
// lengths in points, drawn at `scale` pixels a point.
void paintCloud(QPainter& painter, QPointF centre, double diameter, const QColor& colour, double scale) {
    double radius = diameter / 2;
    if (radius <= 0) return;
    double disc = 0.3 * diameter;
    double sigma = 45;
    QRadialGradient gradient(centre, radius * scale);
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
    painter.drawEllipse(centre, radius * scale, radius * scale);
}

// Each 8-bit channel of x times a / 255, rounded (two channels per multiplication).
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// The rounded-up mean of each byte, as _mm_avg_epu8 gives it.
inline std::uint32_t byteMean(std::uint32_t a, std::uint32_t b) { return (a | b) - (((a ^ b) >> 1) & 0x7f7f7f7f); }

// Three parts of a and one of b, per byte.
inline std::uint32_t nearMix(std::uint32_t a, std::uint32_t b) { return byteMean(a, byteMean(a, b)); }

// Lays a premultiplied picture over an opaque one with its top left at (x, y), by hand: Qt
// would hand the rows of a large picture to its thread pool, which costs more than it saves here.
void layOver(QImage& target, const BackdropLayer& layer, int x, int y) {
    for (const BackdropLayer::Span& span : layer.spans) {
        const int row = span.row + y;
        if (row < 0 || row >= target.height()) continue;
        const int left = std::max(span.from + x, 0);
        const int n = std::min(span.to + x, target.width()) - left;
        if (n <= 0) continue;
        auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(row)) + left;
        const auto* in = reinterpret_cast<const std::uint32_t*>(layer.image.constScanLine(span.row)) + (left - x);
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(255);
        const __m128i half = _mm_set1_epi16(128);
        for (; i + 4 <= n; i += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue; // clear here
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            // 255 - alpha of each pixel, spread over its four 16-bit channels.
            __m128i alpha = _mm_srli_epi32(s, 24);
            alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
            __m128i lo = _mm_unpacklo_epi32(alpha, alpha);
            __m128i hi = _mm_unpackhi_epi32(alpha, alpha);
            lo = _mm_sub_epi16(full, lo);
            hi = _mm_sub_epi16(full, hi);
            __m128i dl = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), lo);
            __m128i dh = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), hi);
            dl = _mm_add_epi16(dl, half);
            dh = _mm_add_epi16(dh, half);
            dl = _mm_srli_epi16(_mm_add_epi16(dl, _mm_srli_epi16(dl, 8)), 8);
            dh = _mm_srli_epi16(_mm_add_epi16(dh, _mm_srli_epi16(dh, 8)), 8);
            const __m128i r = _mm_add_epi8(_mm_packus_epi16(dl, dh), s);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
        }
#endif
        for (; i < n; ++i) {
            const std::uint32_t s = in[i];
            if (s == 0) continue;
            out[i] = s + byteMul(out[i], 255 - (s >> 24));
        }
    }
}

// One row of the half-resolution picture, twice as wide: each pixel becomes two, three parts
// itself and one part its neighbour on that side (bilinear at pixel centres, edges held).
void widenRow(const std::uint32_t* in, int n, std::uint32_t* out) {
    if (n <= 0) return;
    if (n == 1) {
        out[0] = out[1] = in[0];
        return;
    }
    out[0] = in[0];
    out[1] = nearMix(in[0], in[1]);
    int i = 1;
#if defined(__SSE2__)
    for (; i + 5 <= n; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 1));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
        const __m128i a = _mm_avg_epu8(c, _mm_avg_epu8(c, l));
        const __m128i b = _mm_avg_epu8(c, _mm_avg_epu8(c, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), _mm_unpackhi_epi32(a, b));
    }
#endif
    for (; i < n - 1; ++i) {
        out[2 * i] = nearMix(in[i], in[i - 1]);
        out[2 * i + 1] = nearMix(in[i], in[i + 1]);
    }
    out[2 * (n - 1)] = nearMix(in[n - 1], in[n - 2]);
    out[2 * (n - 1) + 1] = in[n - 1];
}

// A row of the picture: three parts of the nearer widened row and one of the other.
void mixRows(const std::uint32_t* nearer, const std::uint32_t* other, int n, std::uint32_t* out) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nearer + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu8(a, _mm_avg_epu8(a, b)));
    }
#endif
    for (; i < n; ++i) out[i] = nearMix(nearer[i], other[i]);
}

// The half-resolution picture scaled up twice into the full one (whose size is at most twice).
void scaleUp(const QImage& half, QImage& full) {
    const int n = half.width();
    const int rows = half.height();
    std::array<std::vector<std::uint32_t>, 3> wide;
    for (auto& row : wide) row.resize(std::size_t(2 * n));
    auto line = [&](int j) {
        return reinterpret_cast<const std::uint32_t*>(half.constScanLine(std::clamp(j, 0, rows - 1)));
    };
    // wide[k % 3] holds half row k widened; rows j - 1, j and j + 1 are needed for j.
    widenRow(line(0), n, wide[0].data());
    if (rows > 1) widenRow(line(1), n, wide[1].data());
    for (int j = 0; j < rows; ++j) {
        if (j + 1 < rows && j >= 1) widenRow(line(j + 1), n, wide[std::size_t((j + 1) % 3)].data());
        const std::uint32_t* centre = wide[std::size_t(j % 3)].data();
        const std::uint32_t* above = j > 0 ? wide[std::size_t((j + 2) % 3)].data() : centre;
        const std::uint32_t* below = j + 1 < rows ? wide[std::size_t((j + 1) % 3)].data() : centre;
        const int y = 2 * j;
        if (y < full.height()) mixRows(centre, above, full.width(), reinterpret_cast<std::uint32_t*>(full.scanLine(y)));
        if (y + 1 < full.height())
            mixRows(centre, below, full.width(), reinterpret_cast<std::uint32_t*>(full.scanLine(y + 1)));
    }
}

} // namespace

BackdropLayer::BackdropLayer(QImage picture) : image(std::move(picture)) {
    // Clear gaps shorter than this are blended through rather than split.
    constexpr int gap = 16;
    for (int row = 0; row < image.height(); ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(row));
        int from = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == 0) continue;
            if (from >= 0 && x - last > gap) {
                spans.push_back({row, from, last + 1});
                from = -1;
            }
            if (from < 0) from = x;
            last = x;
        }
        if (from >= 0) spans.push_back({row, from, last + 1});
    }
}

std::vector<QPointF> DotGrid::centres(QSizeF size) {
    std::vector<QPointF> result;
    if (size.width() <= 14 || size.height() <= 14) return result;
    for (double y = 14; y < size.height(); y += 28) {
        for (double x = 14; x < size.width(); x += 28) result.emplace_back(x, y);
    }
    return result;
}

void DotGrid::paint(QPainter& painter, QSizeF size) {
    QPainterPath dots;
    for (QPointF centre : centres(size)) dots.addEllipse(centre, 0.75, 0.75);
    painter.fillPath(dots, paint::white(0.05));
}

BackdropView::BackdropView(QWidget* parent) : QWidget(parent), ticker_(new FrameTicker(this, [this] { step(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ticker_->setRate(FrameRate::calm);
}

double BackdropView::driftAt(double now) const {
    double elapsed = std::max(0.0, now - shownAt_);
    double cycle = std::fmod(elapsed, 2 * driftSeconds);
    double t = cycle < driftSeconds ? cycle / driftSeconds : 2 - cycle / driftSeconds;
    return Animation::easeInOutAt(t);
}

QImage BackdropView::render(double now) {
    QImage image;
    renderInto(image, now);
    return image;
}

void BackdropView::prepareLayers() {
    double ratio = devicePixelRatioF();
    QSize pixels = size() * ratio;
    if (layersFor_ == pixels) return;
    layersFor_ = pixels;
    clouds_ = {};
    vignette_ = {};
    half_ = {};
    dots_.clear();
    if (pixels.isEmpty()) return;
    double w = width();
    double h = height();
    double halfScale = ratio / 2; // half-resolution pixels a point
    half_ = QImage((pixels.width() + 1) / 2, (pixels.height() + 1) / 2, QImage::Format_RGB32);
    // Every module's screen has a backdrop of the window's size: the layers made last are kept
    // for the next backdrop of the same size (a screen shown anew, another module), as they
    // depend on nothing else. Only the main thread makes backdrops.
    struct Kept {
        QSize pixels;
        QSize points;
        double ratio = 0;
        std::array<BackdropLayer, 3> clouds;
        BackdropLayer vignette;
        std::vector<DotPixel> dots;
    };
    static Kept kept;
    if (kept.pixels == pixels && kept.points == size() && kept.ratio == ratio) {
        clouds_ = kept.clouds;
        vignette_ = kept.vignette;
        dots_ = kept.dots;
        return;
    }
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        double d = clouds[i].diameter * h * halfScale;
        int side = int(std::ceil(d)) + 2;
        QImage cloud(side, side, QImage::Format_ARGB32_Premultiplied);
        cloud.fill(Qt::transparent);
        QPainter painter(&cloud);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCloud(painter, QPointF(side / 2.0, side / 2.0), clouds[i].diameter * h,
                   paint::colour(clouds[i].colour, clouds[i].opacity), halfScale);
        painter.end();
        clouds_[i] = BackdropLayer(cloud);
    }
    // The vignette: clear within 0.45 h of the centre, night at 75 % at 0.75 w.
    auto paintVignette = [&](QImage& image, double scale) {
        image.fill(Qt::transparent);
        double outer = 0.75 * w;
        if (outer <= 0) return;
        QPainter painter(&image);
        painter.scale(scale, scale);
        QRadialGradient vignette(QPointF(w / 2, h / 2), outer);
        double inner = std::min(0.45 * h / outer, 1.0);
        vignette.setColorAt(0, Qt::transparent);
        vignette.setColorAt(inner, Qt::transparent);
        vignette.setColorAt(1, paint::colour(Theme::night, 0.75));
        painter.fillRect(QRectF(0, 0, w, h), vignette);
    };
    QImage vignette(half_.size(), QImage::Format_ARGB32_Premultiplied);
    paintVignette(vignette, halfScale);
    vignette_ = BackdropLayer(vignette);

    // The dots lie under the vignette; they are set in after the scale-up, so each dot pixel
    // takes the white as the vignette there lets it through: for a dot of cover a and white W,
    // under a vignette of cover v and colour V (premultiplied), the picture's p becomes
    // V + (1 − v)(W + (1 − a) p) = a V + (1 − v) W + (1 − a) (V + (1 − v) p).
    QImage dots(pixels, QImage::Format_ARGB32_Premultiplied);
    dots.fill(Qt::transparent);
    {
        QPainter painter(&dots);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        DotGrid::paint(painter, size());
    }
    QImage fullVignette(pixels, QImage::Format_ARGB32_Premultiplied);
    paintVignette(fullVignette, ratio);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* dotLine = reinterpret_cast<const QRgb*>(dots.constScanLine(y));
        auto* vignetteLine = reinterpret_cast<const QRgb*>(fullVignette.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            QRgb dot = dotLine[x];
            if (qAlpha(dot) == 0) continue;
            QRgb v = vignetteLine[x];
            double a = qAlpha(dot) / 255.0;
            double through = 1 - qAlpha(v) / 255.0;
            auto channel = [&](int dotChannel, int vignetteChannel) {
                return std::uint32_t(std::clamp(std::lround(a * vignetteChannel + through * dotChannel), 0L, 255L));
            };
            std::uint32_t colour = (channel(qRed(dot), qRed(v)) << 16) | (channel(qGreen(dot), qGreen(v)) << 8) |
                                   channel(qBlue(dot), qBlue(v));
            dots_.push_back({y * pixels.width() + x, colour, 255u - std::uint32_t(qAlpha(dot))});
        }
    }
    kept = {pixels, size(), ratio, clouds_, vignette_, dots_};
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
    double halfScale = devicePixelRatioF() / 2;
    half_.fill(paint::colour(Theme::night));
    double drift = driftAt(now);
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const Cloud& cloud = clouds[i];
        QPointF at = cloud.from + (cloud.to - cloud.from) * drift;
        QPointF centre(at.x() * w * halfScale, at.y() * h * halfScale);
        double corner = clouds_[i].image.width() / 2.0;
        layOver(half_, clouds_[i], int(std::lround(centre.x() - corner)), int(std::lround(centre.y() - corner)));
    }
    layOver(half_, vignette_, 0, 0);
    scaleUp(half_, image);
    auto* out = reinterpret_cast<std::uint32_t*>(image.bits());
    const int stride = image.bytesPerLine() / 4;
    for (const DotPixel& dot : dots_) {
        std::uint32_t& p = out[dot.index / pixels.width() * stride + dot.index % pixels.width()];
        p = 0xff000000 | (dot.colour + byteMul(p & 0xffffff, dot.cover));
    }
    composedDrift_ = drift;
    ++compositions_;
}

void BackdropView::setRipple(const ShockRipple& ripple) {
    ripple_ = ripple;
    ticker_->setRate(ripple_.isRunning(Scheduler::main().now()) ? FrameRate::display : FrameRate::calm);
}

int BackdropView::spareBuffer() const {
    // The buffer on screen is kept until it is shown anew; the other one takes compositions.
    return latest_ == shown_ ? 1 - shown_ : latest_;
}

void BackdropView::step() {
    double now = Scheduler::main().now();
    if (ripple_.start) {
        // While the ripple runs every frame is composed, distorted and shown; once it is over
        // the picture is composed clean once more.
        latest_ = spareBuffer();
        renderInto(pictures_[std::size_t(latest_)], now);
        if (ripple_.isRunning(now)) {
            ripple_.apply(pictures_[std::size_t(latest_)], QPointF(pos()), now, devicePixelRatioF());
        } else {
            ripple_.start.reset();
            ticker_->setRate(FrameRate::calm);
        }
        showBuffer(latest_);
        emit composed();
        return;
    }
    // The longest cloud path runs 0.14 of the width and 0.12 of the height; compose again once a
    // cloud has moved by composeTravel: a few colour levels at most on the blurred clouds.
    double drift = driftAt(now);
    double path = std::hypot(0.14 * width(), 0.12 * height());
    if (pictures_[std::size_t(latest_)].isNull() || std::abs(drift - composedDrift_) * path >= composeTravel) {
        latest_ = spareBuffer();
        renderInto(pictures_[std::size_t(latest_)], now);
        emit composed();
        if (pictures_[std::size_t(shown_)].isNull() || std::abs(drift - shownDrift_) * path >= shownTravel_) {
            showBuffer(latest_);
        }
    }
}

void BackdropView::showBuffer(int buffer) {
    shown_ = buffer;
    shownDrift_ = composedDrift_;
    update();
}

void BackdropView::setShownTravel(double points) { shownTravel_ = std::max(points, composeTravel); }

const QImage& BackdropView::picture() {
    QImage& latest = pictures_[std::size_t(latest_)];
    if (latest.isNull() || latest.size() != size() * devicePixelRatioF()) {
        renderInto(latest, Scheduler::main().now());
        shown_ = latest_;
        shownDrift_ = composedDrift_;
    }
    return latest;
}

void BackdropView::paintEvent(QPaintEvent*) {
    picture();
    const QImage& shown = pictures_[std::size_t(shown_)];
    QPainter painter(this);
    if (shown.isNull()) return;
    // Rectangle by rectangle, each a plain copy of rows: what is asked for is often a thin ring (a
    // button's light) whose bounding box is many times larger, or a swirl's box beside it.
    paint::byRect(painter, [&] { painter.drawImage(QPointF(0, 0), shown); });
}

void BackdropView::showEvent(QShowEvent*) {
    shownAt_ = Scheduler::main().now();
    pictures_ = {};
    latest_ = shown_ = 0;
}

void BackdropView::releaseHidden() {
    pictures_ = {};
    latest_ = shown_ = 0;
    half_ = {};
    // The layers stay kept for the next backdrop of this size (prepareLayers).
    clouds_ = {};
    vignette_ = {};
    std::vector<DotPixel>().swap(dots_);
    layersFor_ = {};
}

void BackdropView::resizeEvent(QResizeEvent*) {
    pictures_ = {};
    latest_ = shown_ = 0;
}

} // namespace vuzavo
