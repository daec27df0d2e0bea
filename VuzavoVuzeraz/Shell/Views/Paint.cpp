/*
 * Turns theme colours, sizes and texts into what the views paint: colours and gradients, fonts,
 * outlines, focus rings, blurred shadows and text cut to its room. A shadow starts as a coverage
 * mask, is blurred by three box passes and tinted, and the dearer pictures are kept in small
 * per-type caches that releaseKeptPictures empties. An application-wide event filter decides
 * whether focus rings show. Cuts go through TextCutRecorder::note, and a picture that is kept
 * stores the cuts made while it was painted and replays them as it is drawn, so a cached figure
 * reports the same cuts as a fresh one.
 */
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include "VuzavoVuzeraz/Shell/Views/Elision.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace vuzavo::paint {

// Only the opacity is clamped, so a product of opacities that strays outside 0 to 1 still gives a
// valid colour; the components are passed on as they are.
QColor colour(const RGB& rgb, double opacity) {
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b), float(std::clamp(opacity, 0.0, 1.0)));
}

QColor white(double opacity) { return colour(Theme::white, opacity); }

QColor secondaryText() { return white(Theme::secondaryText); }

QColor tintedText(const RGB& tint) { return colour(Theme::legibleOn(tint, Theme::brightestGround())); }

// The tint is judged as it will look, laid over the brightest ground at this opacity. When that
// contrast is too low for small text the opacity is dropped altogether, and the opaque legible
// form of the tint is returned.
QColor tintedText(const RGB& tint, double opacity) {
    const RGB ground = Theme::brightestGround();
    if (Theme::contrast(Theme::over(tint, opacity, ground), ground) >= Theme::smallTextContrast)
        return colour(tint, opacity);
    return tintedText(tint);
}

// Moves each component the given share of its way to 1: a component of 0.4 with amount 0.5 becomes
// 0.7. Amount 0 leaves the colour alone and 1 gives white.
QColor towardsWhite(const RGB& rgb, double amount) {
    return colour({rgb.r + (1 - rgb.r) * amount, rgb.g + (1 - rgb.g) * amount, rgb.b + (1 - rgb.b) * amount});
}

// The shape's points are fractions of the rectangle: startX 0.5 in a rectangle with left 10 and
// width 200 starts at x 110. The given opacity multiplies that of each stop, so the whole gradient
// fades evenly.
QLinearGradient gradient(const LinearGradient& shape, const QRectF& rect, double opacity) {
    QLinearGradient g(rect.left() + shape.startX * rect.width(), rect.top() + shape.startY * rect.height(),
                      rect.left() + shape.endX * rect.width(), rect.top() + shape.endY * rect.height());
    for (const GradientStop& stop : shape.stops) {
        g.setColorAt(stop.position, colour(stop.colour, stop.opacity * opacity));
    }
    return g;
}

namespace {
// Falls back to 96 when there is no GUI application or no primary screen, so that font sizes can
// still be worked out.
double logicalDpi() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && app->primaryScreen()) {
        return app->primaryScreen()->logicalDotsPerInchY();
    }
    return 96;
}
} // namespace

double smallTextScale() {
    static const double scale = [] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1.0;
        const QFont desktop = QGuiApplication::font();
        // A font sized in points reports a pixel size of -1, so its pixels are derived from the
        // points and the logical DPI.
        const double pixels =
            desktop.pixelSize() > 0 ? desktop.pixelSize() : desktop.pointSizeF() * logicalDpi() / 72.0;
        return std::clamp(pixels / (10.0 * 96 / 72), 1.0, 1.5);
    }();
    return scale;
}

QFont font(double size, int weight, Design design) {
    QFont f = design == Design::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // Only sizes below 11 grow: at a scale of 1.2 a size of 10 becomes 12, which at 96 dpi is set
    // as 9 points, while 11 stays 11.
    if (size < 11) size *= smallTextScale();
    // Sizes are given in device-independent pixels; Qt's point sizes go through the logical DPI.
    f.setPointSizeF(size * 72.0 / logicalDpi());
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Half the shorter side as radius makes that pair of ends full half circles; a square becomes a
// circle.
QPainterPath capsule(const QRectF& rect) {
    const double r = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

// The radius is held to half of each side, so a rectangle too small for its corners turns into a
// capsule instead of getting uneven arcs.
QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

// A pen runs centred on its path, so the path is moved in by half the width and the line's outer
// edge falls on the rectangle itself. The radius shrinks by the same half to stay concentric:
// radius 10 with width 2 strokes a path of radius 9. A negative radius asks for a capsule.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double width) {
    const QRectF inset = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QPainterPath path = radius < 0 ? capsule(inset) : roundedRect(inset, std::max(0.0, radius - width / 2));
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width));
    painter.drawPath(path);
    painter.restore();
}

namespace {

// Watches the whole application's input: a key makes focus rings visible, a mouse press hides them.
// A key that a shortcut takes (Ctrl+<n>) reaches the focus only as the shortcut's offer.
class KeyboardUse final : public QObject {
public:
    bool used = false;
    // How many KeyedClicks objects are alive. While it is above zero a mouse press does not hide
    // the rings.
    int keyedClicks = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
        // Passes only when the state flips, so continued typing or clicking costs no repaints.
        if ((key && !used) || (type == QEvent::MouseButtonPress && used && keyedClicks == 0)) {
            used = key;
            // The ring is drawn by the widget that has the focus, so that one alone needs painting
            // again.
            if (QWidget* focus = QApplication::focusWidget()) focus->update();
        }
        // The filter only looks on; returning true here would swallow the application's input.
        return false;
    }
};

// Null until the application object has been constructed. The application owns the watcher, as its
// parent.
KeyboardUse* keyboardUse = nullptr;

void watchKeyboard() {
    keyboardUse = new KeyboardUse;
    keyboardUse->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keyboardUse);
}
// Qt runs the function while the application object is being constructed, so no caller has to set
// up the watcher.
Q_COREAPP_STARTUP_FUNCTION(watchKeyboard)

} // namespace

// Without a watcher rings show, as nothing could tell that the keyboard is not in use.
bool focusVisible() { return !keyboardUse || keyboardUse->used; }

// Does not repaint the focused widget: a ring already on screen stays until that widget is next
// painted.
void forgetKeyboardUse() {
    if (keyboardUse) keyboardUse->used = false;
}

// Counts instead of setting a flag, so nested scopes work: the mouse hides rings again only when
// the last of them has ended.
KeyedClicks::KeyedClicks() {
    if (keyboardUse) ++keyboardUse->keyedClicks;
}

KeyedClicks::~KeyedClicks() {
    if (keyboardUse) --keyboardUse->keyedClicks;
}

// Full opacity is set so that the ring stays clear on a control the caller paints faded. The
// radius shrinks with the inset to stay concentric (radius 12 at inset 3 gives 9), and a negative
// one stays negative, for a capsule.
void focusRing(QPainter& painter, const QRectF& rect, double radius, double inset) {
    if (!focusVisible()) return;
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
    strokeInside(painter, ring, radius < 0 ? -1 : std::max(0.0, radius - inset), white(0.95), 2);
    painter.restore();
}

// Lays a dark band under the white ring so that it stands out on a bright ground. With inset 3 the
// dark stroke starts at 1 and is 6 wide, covering 1 to 7, while the white covers 3 to 5: two
// points of dark on either side. An inset below 2 leaves less room outside, as the dark does not
// go past the rectangle.
void brightFocusRing(QPainter& painter, const QRectF& rect, double radius, double inset) {
    if (!focusVisible()) return;
    constexpr double band = 2;
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    const double outer = std::max(0.0, inset - band);
    const QRectF dark = rect.adjusted(outer, outer, -outer, -outer);
    strokeInside(painter, dark, radius < 0 ? -1 : std::max(0.0, radius - outer), colour(Theme::night, 0.9),
                 2 + (inset - outer) + band);
    painter.restore();
    focusRing(painter, rect, radius, inset);
}

// How far a blur of this radius is allowed to reach, in points. The blurs take half the radius as
// standard deviation, so 1.5 times the radius is three deviations; radius 20 gives 31. Shadow
// pictures and the places they are drawn at both count on this value, so it has to change for both
// together.
int margin(double radius) { return int(std::ceil(std::max(0.0, radius) * 1.5)) + 1; }

namespace {

// Three box blurs approximate a Gaussian of standard deviation sigma.
std::array<int, 3> boxesFor(double sigma) {
    // The width three equal boxes would need. It is rarely a whole odd number, so the nearest odd
    // widths below and above are mixed: sigma 5 gives 10.05, hence 9 and 11, and m comes to 1.5,
    // rounded to 2, for boxes of 9, 9 and 11.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // A box must be odd to have a middle pixel; an even one would shift the picture by half a
    // pixel.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4);
    const int count = int(std::round(m));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) {
        sizes[i] = i < count ? lower : upper;
    }
    return sizes;
}

// Averages one line with a sliding sum, so the cost does not grow with the radius. The stride is
// the step between neighbouring values: 1 along a row of single bytes, the bytes per line down a
// column. The input and output must not overlap, because values behind the current one are read
// again as they leave the window.
void boxBlurLine(const uchar* in, uchar* out, int length, int stride, int radius) {
    if (radius <= 0) {
        for (int i = 0; i < length; ++i) {
            out[i * stride] = in[i * stride];
        }
        return;
    }
    const int window = 2 * radius + 1;
    int sum = 0;
    // Past either end counts as nothing, so what lies at the border fades out; a picture that
    // should keep its soft edge needs padding first.
    auto at = [&](int i) { return (i < 0 || i >= length) ? 0 : int(in[i * stride]); };
    for (int i = -radius; i <= radius; ++i) {
        sum += at(i);
    }
    for (int i = 0; i < length; ++i) {
        // Adding half the window rounds to the nearest value instead of down, which would darken
        // the result a little in each of the passes.
        out[i * stride] = uchar((sum + window / 2) / window);
        // Moves the window one step on: the value entering on the far side is added and the one
        // left behind is taken off.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

// Blurs in place. Each of the three boxes runs along the rows into the scratch buffer and down the
// columns back into the picture, which gives a square blur for the price of two lines. Both
// buffers share one stride, since the picture's lines may be padded.
void blurAlpha(QImage& alpha, double sigma) {
    // With so small a sigma the three boxes all come out 1 wide and would only copy.
    if (sigma < 0.3) {
        return;
    }
    const int w = alpha.width();
    const int h = alpha.height();
    const qsizetype stride = alpha.bytesPerLine();
    std::vector<uchar> scratch(std::size_t(stride) * std::size_t(h));
    for (int box : boxesFor(sigma)) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y) {
            boxBlurLine(alpha.constScanLine(y), scratch.data() + y * stride, w, 1, r);
        }
        for (int x = 0; x < w; ++x) {
            boxBlurLine(scratch.data() + x, alpha.bits() + x, h, int(stride), r);
        }
    }
}

} // namespace

// Only the mask's coverage counts, not its colours. The result is larger than the mask by the
// margin on each side and keeps its pixel ratio, so the caller has to draw it that much further up
// and left.
QImage blurredShadow(const QImage& mask, const QColor& colour, double radius) {
    const double dpr = mask.devicePixelRatio();
    const int m = int(std::ceil(margin(radius) * dpr));
    QImage alpha(mask.width() + 2 * m, mask.height() + 2 * m, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        QImage source = mask;
        // With the ratio at 1 the mask is copied pixel for pixel; otherwise the painter would
        // scale it down to its size in points. The ratio is set on a copy, so the caller's mask
        // keeps its own.
        source.setDevicePixelRatio(1);
        p.drawImage(m, m, source);
    }
    // The radius is in points and the picture in device pixels, so the ratio goes into the
    // deviation: radius 20 at ratio 2 gives a sigma of 20 pixels.
    blurAlpha(alpha, radius / 2 * dpr);
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(colour);
    {
        QPainter p(&out);
        // Keeps the flat colour only as far as the blurred coverage goes. The two opacities
        // multiply, so a colour of half opacity is at most half opaque in the shadow.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, alpha);
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

namespace {

// How to empty each of the picture caches below, so that a screen left gives them back.
std::vector<void (*)()>& keptReleases() {
    static std::vector<void (*)()> releases;
    return releases;
}

// The cache of one kind of kept picture, known to releaseKeptPictures.
template <typename Entry> std::vector<Entry>& keptCache() {
    static std::vector<Entry> kept;
    // The static's initialiser registers the release once per entry type, on the first use of that
    // cache. Swapping with an empty vector gives the memory back, where clearing would keep the
    // capacity.
    static const bool known = (keptReleases().push_back([] { std::vector<Entry>().swap(kept); }), true);
    (void)known;
    return kept;
}

// A few pictures kept by what they were made from, the oldest given up first: `matches` finds an
// entry, `make` makes one that is missing.
template <typename Entry, typename Matches, typename Make>
const Entry& keptEntry(std::vector<Entry>& kept, std::size_t most, Matches&& matches, Make&& make) {
    // A hit does not move its entry, so age counts from when it was made, not from its last use.
    // The reference returned holds only until the same cache is next added to or released.
    auto found = std::find_if(kept.begin(), kept.end(), matches);
    if (found != kept.end()) return *found;
    if (kept.size() >= most) kept.erase(kept.begin());
    // The picture is complete before the vector is touched, so a paint function that uses the same
    // cache while it runs does no harm to the one being added.
    kept.push_back(make());
    return kept.back();
}

QImage roundedMask(QSize size, double cornerRadius, double dpr) {
    QImage mask((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(dpr);
    mask.fill(Qt::transparent);
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.fillPath(roundedRect(QRectF(QPointF(), size), cornerRadius), Qt::black);
    return mask;
}

} // namespace

void roundedShadow(QPainter& painter, const QRect& rect, double cornerRadius, const QColor& colour, double radius) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int m = margin(radius);
    // The blurred picture has the margin on all sides, so it starts that far outside the
    // rectangle.
    const QPoint at = rect.topLeft() - QPoint(m, m);
    // Away from the corners a blurred edge is the same all along it: a blur reaches margin(radius)
    // at most, so a square with room for two corners and two such reaches has a middle row and
    // column that stretch to any larger size.
    const int side = 2 * (int(std::ceil(cornerRadius)) + m) + 1;
    // Too small to have a straight stretch between its corners, so the shadow is made at its own
    // size, and made again on each call.
    if (rect.width() < side || rect.height() < side) {
        painter.drawImage(at, blurredShadow(roundedMask(rect.size(), cornerRadius, dpr), colour, radius));
        return;
    }
    struct Kept {
        double corner, radius, dpr;
        QRgb colour;
        QImage shadow;
    };
    std::vector<Kept>& kept = keptCache<Kept>();
    const QImage& small = keptEntry(
                              kept, 8,
                              [&](const Kept& k) {
                                  return k.corner == cornerRadius && k.radius == radius && k.dpr == dpr &&
                                         k.colour == colour.rgba();
                              },
                              [&] {
                                  return Kept{cornerRadius, radius, dpr, colour.rgba(),
                                              blurredShadow(roundedMask(QSize(side, side), cornerRadius, dpr),
                                                            colour, radius)};
                              })
                              .shadow;
    // Device pixels of the small picture: the column and row at the middle of the square stretch.
    const int mid = small.width() / 2;
    // Where the small picture is divided: a side of 115 with margins of 31 is 177 pixels at ratio
    // 1, divided at 0, 88, 89 and 177.
    const double edges[2][4] = {{0, double(mid), mid + 1.0, double(small.width())},
                                {0, double(mid), mid + 1.0, double(small.height())}};
    const QSizeF whole = QSizeF(rect.size()) + QSizeF(2 * m, 2 * m);
    // The same divisions in the target. The outer parts keep their size and the single middle
    // pixel takes up the rest: for a rectangle 400 wide the whole is 462, divided at 0, 88, 374
    // and 462.
    const double logical[2][4] = {{0, mid / dpr, whole.width() - (small.width() - mid - 1) / dpr, whole.width()},
                                  {0, mid / dpr, whole.height() - (small.height() - mid - 1) / dpr, whole.height()}};
    painter.save();
    // With smoothing on, stretching a part one pixel wide could blend in its neighbours and show
    // seams between the nine pieces.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(QPointF(at) + QPointF(logical[0][column], logical[1][row]),
                                QPointF(at) + QPointF(logical[0][column + 1], logical[1][row + 1]));
            const QRectF source(QPointF(edges[0][column], edges[1][row]), QPointF(edges[0][column + 1], edges[1][row + 1]));
            painter.drawImage(target, small, source);
        }
    }
    painter.restore();
}

// Blurs a whole picture in its own size. There is no padding, so what lies near the border fades
// into transparency. The picture is taken by value, and the caller's copy is not changed.
QImage blurred(QImage image, double radius) {
    const double sigma = radius / 2 * image.devicePixelRatio();
    if (sigma < 0.3 || image.isNull()) return image;
    // The loops below step four bytes from pixel to pixel, which this format guarantees;
    // premultiplied, transparent pixels cannot bleed their colour into visible ones.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    std::vector<uchar> scratch(std::size_t(stride) * std::size_t(h));
    // Each of the four premultiplied channels in turn, so colour and coverage blur alike.
    for (int box : boxesFor(sigma)) {
        const int r = (box - 1) / 2;
        for (int c = 0; c < 4; ++c) {
            for (int y = 0; y < h; ++y) boxBlurLine(image.constScanLine(y) + c, scratch.data() + y * stride + c, w, 4, r);
            for (int x = 0; x < w; ++x) boxBlurLine(scratch.data() + x * 4 + c, image.bits() + x * 4 + c, h, int(stride), r);
        }
    }
    return image;
}

namespace {

// A figure drawn onto a clear picture of `area` in the painter's pixel ratio and hints.
QImage shadowLayer(QPainter& painter, const QRect& area, const std::function<void(QPainter&)>& paint) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHints(painter.renderHints());
    // Lets the paint function go on using the caller's coordinates, with the area's corner falling
    // on the picture's corner.
    p.translate(-area.topLeft());
    paint(p);
    return layer;
}

// The shadow goes down first, moved by the offset and out by its margin; the figure then covers
// it, unmoved.
void drawShadowed(QPainter& painter, const QRect& area, QPointF offset, double radius, const QImage& shadow,
                  const QImage& layer) {
    const int m = margin(radius);
    painter.drawImage(QPointF(area.topLeft()) + offset - QPointF(m, m), shadow);
    painter.drawImage(area.topLeft(), layer);
}

} // namespace

// Paints the figure into a layer, blurs the layer's coverage into a shadow and draws both. The
// figure is painted on each call and only its blur is kept. With an invisible shadow or empty
// bounds it is painted straight onto the painter.
void withShadow(QPainter& painter, const QRectF& bounds, const QColor& shadow, double radius, QPointF offset,
                const std::function<void(QPainter&)>& paint) {
    if (shadow.alpha() == 0 || bounds.isEmpty()) {
        paint(painter);
        return;
    }
    // Grown outwards to whole points; what the figure paints beyond this area is lost, as the
    // layer ends there.
    const QRect area = bounds.toAlignedRect();
    const QImage layer = shadowLayer(painter, area, paint);
    // The blur is kept by the picture it was made of: a figure with a glow repaints unchanged
    // whenever something near it moves, and its shadow is the dear part.
    struct Kept {
        std::size_t key;
        QImage source;
        QRgb colour;
        double radius;
        QImage shadow;
    };
    std::vector<Kept>& kept = keptCache<Kept>();
    const double dpr = layer.devicePixelRatio();
    // The hash makes the search quick, and the pictures themselves are still compared after it, so
    // two figures with equal hashes cannot take each other's shadow.
    const std::size_t key = qHashBits(layer.constBits(), std::size_t(layer.sizeInBytes()), std::size_t(dpr * 1000));
    const Kept& found = keptEntry(
        kept, 32,
        [&](const Kept& k) {
            return k.key == key && k.colour == shadow.rgba() && k.radius == radius &&
                   k.source.devicePixelRatio() == dpr && k.source == layer;
        },
        [&] {
            return Kept{key, layer, shadow.rgba(), radius, blurredShadow(layer, shadow, radius)};
        });
    drawShadowed(painter, area, offset, radius, found.shadow, layer);
}

// Keeps the painted figure as well as its blur, so on a hit the paint function does not run at
// all. The key must therefore change with whatever alters the look and is not compared below, such
// as a text or a state; otherwise the former picture is drawn.
void withShadow(QPainter& painter, const QRectF& bounds, const QColor& shadow, double radius, QPointF offset,
                const QString& key, const std::function<void(QPainter&)>& paint) {
    // An empty key asks for no keeping, and a painter without an engine or with a custom one goes
    // the same way, through the overload that paints the figure each time.
    if (key.isEmpty() || shadow.alpha() == 0 || bounds.isEmpty() || !painter.paintEngine() ||
        painter.paintEngine()->type() == QPaintEngine::User) {
        withShadow(painter, bounds, shadow, radius, offset, paint);
        return;
    }
    const QRect area = bounds.toAlignedRect();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Where the figure lies within its whole points, so a figure that moves by a fraction of a
    // pixel is drawn again rather than shifted.
    const QPointF within = bounds.topLeft() - QPointF(area.topLeft());
    struct Kept {
        QString key;
        QSizeF size;
        QPointF within;
        double dpr;
        QPainter::RenderHints hints;
        QRgb colour;
        double radius;
        QImage layer;
        QImage shadow;
        TextCutMemory cuts;
    };
    std::vector<Kept>& kept = keptCache<Kept>();
    const Kept& found = keptEntry(
        kept, 48,
        [&](const Kept& k) {
            return k.key == key && k.size == bounds.size() && k.within == within && k.dpr == dpr &&
                   k.hints == painter.renderHints() && k.colour == shadow.rgba() && k.radius == radius;
        },
        [&] {
            Kept made{key, bounds.size(), within, dpr, painter.renderHints(), shadow.rgba(), radius, {}, {}, {}};
            made.cuts.paint([&] {
                // Drawn as if at the origin, so the kept picture serves the figure wherever it lies.
                made.layer = shadowLayer(painter, QRect(QPoint(), area.size()), [&](QPainter& p) {
                    p.translate(-QPointF(area.topLeft()));
                    paint(p);
                });
            });
            made.shadow = blurredShadow(made.layer, shadow, radius);
            return made;
        });
    // Also runs right after the figure was made, because the cuts of that painting went into its
    // memory and not to the recorder.
    found.cuts.replay();
    drawShadowed(painter, area, offset, radius, found.shadow, found.layer);
}

// Tries three things in order: the text as it is, a smaller font down to the least scale, and last
// a cut. A text 200 wide with room for 150 and a least scale of 0.6 is set at 0.75; with a least
// scale of 0.8 it would still be about 160 wide, so it is cut at that size.
FittedText fit(const QString& text, const QFont& font, double available, double minScale, Qt::TextElideMode elide) {
    FittedText out{font, text, textWidth(text, font)};
    if (out.width <= available || text.isEmpty()) {
        return out;
    }
    // A font has a size above nothing: a text with (almost) no room is cut, not drawn at 0.
    double scale = std::max({minScale, available / out.width, 0.05});
    // The font has to be sized in points, as font() makes it; one sized in pixels reports -1 point
    // here.
    out.font.setPointSizeF(font.pointSizeF() * scale);
    out.width = textWidth(text, out.font);
    // Sizes are rounded when fonts are measured, so a proportional size can still be a little
    // wide: shrink a step further while the least scale allows, before anything is cut.
    for (int step = 0; step < 4 && out.width > available + 0.5 && scale > minScale; ++step) {
        // The extra hundredth off keeps the next rounding from landing just above the room again.
        scale = std::max({minScale, scale * available / out.width * 0.99, 0.05});
        out.font.setPointSizeF(font.pointSizeF() * scale);
        out.width = textWidth(text, out.font);
    }
    if (out.width > available + 0.5) {
        out.text = paint::elide(text, out.font, available, elide);
        out.width = textWidth(out.text, out.font);
    }
    return out;
}

namespace {
TextCutRecorder*& currentRecorder() {
    static TextCutRecorder* recorder = nullptr;
    return recorder;
}
// The kept picture being painted on this thread, which takes the cuts in place of the recorder.
thread_local std::vector<TextCut>* keeping = nullptr;
} // namespace

// The newest recorder takes the cuts. One that it replaced does not come back when the newest
// goes.
TextCutRecorder::TextCutRecorder() { currentRecorder() = this; }
TextCutRecorder::~TextCutRecorder() {
    // A recorder that was replaced meanwhile must not unregister its successor.
    if (currentRecorder() == this) currentRecorder() = nullptr;
}

// A picture in the making comes first, then the recorder; with neither, the cut is dropped.
void TextCutRecorder::note(const QString& text, const QString& shown, double width, double available) {
    if (keeping) {
        keeping->push_back({text, shown, width, available});
    } else if (TextCutRecorder* recorder = currentRecorder()) {
        recorder->cuts_.push_back({text, shown, width, available});
    }
}

void TextCutMemory::paint(const std::function<void()>& paint) {
    std::vector<TextCut> cuts;
    // The outer collector is put back afterwards, so kept pictures can nest: the inner one gathers
    // its own cuts, and its replay then hands them to the outer one as well.
    std::vector<TextCut>* outer = std::exchange(keeping, &cuts);
    paint();
    keeping = outer;
    cuts_ = std::move(cuts);
}

void TextCutMemory::replay() const {
    for (const TextCut& cut : cuts_) TextCutRecorder::note(cut.text, cut.shown, cut.width, cut.available);
}

// Counts what a reader can make out, by whole graphemes: ellipses, spaces and invisible format
// marks count nothing, and a Han, kana or Hangul character counts 2. So three Latin letters and an
// ellipsis give 3, and two Han characters give 4.
int readableLength(const QString& text) {
    int length = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = graphemes.toNextBoundary(); end != -1;
         start = end, end = graphemes.toNextBoundary()) {
        // The first code point stands for the grapheme, so combining marks after a letter add
        // nothing.
        const char32_t first = text.mid(start, end - start).toUcs4().value(0);
        if (first == 0x2026 || QChar::isSpace(first) || QChar::category(first) == QChar::Other_Format) continue;
        switch (QChar::script(first)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
            length += 2;
            break;
        default:
            length += 1;
        }
    }
    return length;
}

namespace {

enum class Writing { none, leftToRight, rightToLeft };

// Digits, spaces and punctuation fall to none: they have no strong direction of their own and take
// that of the text round them.
Writing writingOf(QChar::Direction direction) {
    switch (direction) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
        return Writing::leftToRight;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return Writing::rightToLeft;
    default:
        return Writing::none;
    }
}

// The writing of the first strong character of `text` from `at` on, looking forward or back.
Writing strongFrom(const QString& text, qsizetype at, bool forward) {
    for (qsizetype i = at; i >= 0 && i < text.size(); i += forward ? 1 : -1) {
        const Writing writing = writingOf(text.at(i).direction());
        if (writing != Writing::none) return writing;
    }
    return Writing::none;
}

} // namespace

// Leaves text without right-to-left characters to Qt and puts the ellipsis in its place for the
// rest. The result may hold an invisible direction mark that is not in the text.
QString elidedText(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode, double available) {
    bool leftToRight = false, rightToLeft = false;
    for (const QChar c : text) {
        const Writing writing = writingOf(c.direction());
        leftToRight = leftToRight || writing == Writing::leftToRight;
        rightToLeft = rightToLeft || writing == Writing::rightToLeft;
    }
    if (!rightToLeft) return metrics.elidedText(text, mode, available);
    // In a line of mixed direction a cut in the middle could join runs that read opposite ways, so
    // the end is cut instead.
    if (leftToRight && mode == Qt::ElideMiddle) mode = Qt::ElideRight;
    QString shown = metrics.elidedText(text, mode, available);
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    if (shown == text || ellipsis < 0) return shown;
    // The ellipsis is neutral: beside the line's start or end it would take the line's direction
    // and stand at the far side of a right-to-left run. A mark of the run it cuts keeps it there.
    const bool cutAtStart = mode == Qt::ElideLeft;
    // Looks from the ellipsis into the text that was kept: forward when the start was cut,
    // otherwise back.
    const Writing cut = strongFrom(shown, cutAtStart ? ellipsis + 1 : ellipsis - 1, cutAtStart);
    if (cut == Writing::none) return shown;
    const QChar mark(cut == Writing::rightToLeft ? 0x200F : 0x200E);
    // The mark goes on the outer side, so the ellipsis stands between two characters of the same
    // direction and takes that direction.
    shown.insert(cutAtStart ? ellipsis : ellipsis + 1, mark);
    return shown;
}

// Cuts a name so that it can still be told from similar ones; distinct is the index of the first
// character that differs. It tries the middle, then the end, then both ends: "Annual report March"
// beside "Annual report May" has distinct 16, and with little room becomes "…March", or a shorter
// cut of it.
QString elideApart(const QString& text, const QFont& font, double available, qsizetype distinct) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= available || text.isEmpty()) return text;
    // Two equal names share their whole length, which is one past the last character, so the index
    // is brought back inside.
    distinct = std::clamp<qsizetype>(distinct, 0, text.size() - 1);
    // The start a cut keeps, up to its ellipsis.
    auto keepsDistinct = [&](const QString& shown) {
        const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
        return ellipsis > distinct || (ellipsis < 0 && !shown.isEmpty());
    };
    // A cut a neighbour could share tells nothing; of those that keep the difference, the one in
    // the middle keeps most of both ends.
    for (const Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight}) {
        const QString shown = elidedText(metrics, text, mode, available);
        // The trial cuts above are not recorded; calling elide makes the chosen one again and
        // records it.
        if (keepsDistinct(shown) && readableLength(shown) >= leastShown) return elide(text, font, available, mode);
    }
    // Both ends go: from the start of the word that holds the difference.
    qsizetype from = distinct;
    while (from > 0 && !text.at(from - 1).isSpace() && !text.at(from - 1).isPunct()) --from;
    const QString ellipsis(QChar(0x2026));
    const QString rest = elidedText(metrics, text.mid(from), Qt::ElideRight,
                                    available - metrics.horizontalAdvance(ellipsis));
    const QString shown = ellipsis + rest;
    // When even this leaves too little to read, the ordinary cut at the end decides, which may
    // come out empty.
    if (rest.isEmpty() || readableLength(shown) < leastShown) return elide(text, font, available, Qt::ElideRight);
    TextCutRecorder::note(text, shown, metrics.horizontalAdvance(text), available);
    return shown;
}

// For each name, in the order given, the length of the longest start it shares with another:
// "May", "March" and "June" give 2, 2 and 0. That length is also the index of its first distinct
// character, as elideApart takes it.
std::vector<qsizetype> distinctStarts(const std::vector<QString>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices so that the results can be stored in the caller's order. Plain code-unit order
    // is needed, as it puts names with a common start side by side; a locale's order might not.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    auto shared = [&](std::size_t a, std::size_t b) {
        const QString& x = names[a];
        const QString& y = names[b];
        qsizetype n = 0;
        while (n < x.size() && n < y.size() && x.at(n) == y.at(n)) ++n;
        return n;
    };
    // In sorted order the longest start a name shares is with a neighbour.
    std::vector<qsizetype> starts(names.size(), 0);
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const qsizetype n = shared(order[k], order[k + 1]);
        starts[order[k]] = std::max(starts[order[k]], n);
        starts[order[k + 1]] = std::max(starts[order[k + 1]], n);
    }
    return starts;
}

namespace {

// A cut keeps a readable least or gives way whole (Elision.h); not yet told to a review run.
QString readableCut(const QFontMetricsF& metrics, const QString& text, double available, Qt::TextElideMode mode) {
    QString shown = elidedText(metrics, text, mode, available);
    // Too short a remainder is emptied, so callers must be ready for a cut that shows nothing.
    if (shown != text && readableLength(shown) < leastShown) shown.clear();
    return shown;
}

} // namespace

// Returns the text itself when it fits, a cut that can be read, or an empty string; the last two
// are both recorded as cuts.
QString elide(const QString& text, const QFont& font, double available, Qt::TextElideMode mode) {
    const QFontMetricsF metrics(font);
    const QString shown = readableCut(metrics, text, available, mode);
    if (shown != text) TextCutRecorder::note(text, shown, metrics.horizontalAdvance(text), available);
    return shown;
}

// Takes lines from the layout until only one more is allowed; that one gets all the remaining
// text, cut at its end if it is too long. With at most 2 lines the first breaks where the layout
// breaks it and the second may end in an ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, double width, int most, QTextOption::WrapMode mode) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (int(lines.size()) < most - 1) {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
            continue;
        }
        const QString rest = text.mid(line.textStart()).trimmed();
        const QString last = readableCut(metrics, rest, width, Qt::ElideRight);
        if (last != rest) {
            TextCutRecorder::note(text, (lines + QStringList{last}).join(QLatin1Char(' ')).trimmed(),
                                  metrics.horizontalAdvance(text), width * most);
        }
        // A last line cut down to nothing is left out, so there can be fewer lines than allowed
        // although text is missing.
        if (!last.isEmpty()) lines << last;
        break;
    }
    layout.endLayout();
    return lines;
}

void noteCut(const QString& text, const QString& shown, double width, double available) {
    TextCutRecorder::note(text, shown, width, available);
}

// Draws the text the same way whether or not it fits; the measuring before it only reports what is
// lost.
void drawWrapped(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    flags |= Qt::TextWordWrap;
    // Laying the text out a second time is worth it only when someone takes the cuts.
    if (currentRecorder() || keeping) {
        // Measured as the painter lays it out: on its device, in a box as wide and without limit below.
        const QFontMetricsF metrics(painter.font(), painter.device());
        const int across = flags & ~Qt::AlignVertical_Mask;
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, rect.width(), 1e6), across, text);
        if (needed.height() > rect.height() + 0.5 || needed.width() > rect.width() + 0.5) {
            // What stays in view: the lines whose foot lies inside the box.
            QString shown;
            QTextLayout layout(text, painter.font(), painter.device());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            double y = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(rect.width());
                line.setPosition(QPointF(0, y));
                y += line.height();
                // In a box 40 high, lines of 18 end at 18, 36 and 54, so two of them count as
                // seen.
                if (y > rect.height() + 0.5) break;
                shown += text.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            // When the text is both too tall and too wide, the height is what gets reported.
            const bool below = needed.height() > rect.height() + 0.5;
            TextCutRecorder::note(text, shown.trimmed(), below ? needed.height() : needed.width(),
                                  below ? rect.height() : rect.width());
        }
    }
    painter.drawText(rect, flags, text);
}

double textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// Characters the font lacks come from other faces, which may stand taller; the result is never
// below the font's own height.
double lineHeight(const QString& text, const QFont& font) {
    const double own = lineHeight(font);
    if (text.isEmpty()) return own;
    // The laid-out line stands as tall as the tallest face its glyphs come from.
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? std::max(own, line.ascent() + line.descent()) : own;
}

QString upper(const QString& text) { return QLocale().toUpper(text); }

// Rounded to half points: a font size of 13 gives 14.95 and so 15, and 11 gives 12.65 and so 12.5.
double symbolBox(double fontSize) { return std::round(fontSize * 1.15 * 2) / 2; }

namespace {

// Three layers: the fill, a violet wash that fades out at mid-height, and a line one point wide
// down the left edge, strongest a third and two thirds of the way down and clear at both ends.
void paintSidePanel(QPainter& painter, const QRectF& rect, double cyanEdge, double magentaEdge) {
    painter.fillRect(rect, colour(Theme::panelFill));
    QLinearGradient wash(0, rect.top(), 0, rect.center().y());
    wash.setColorAt(0, colour(Theme::violet, 0.16));
    wash.setColorAt(1, colour(Theme::violet, 0));
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), rect.height() / 2), wash);
    QLinearGradient edge(0, rect.top(), 0, rect.bottom());
    edge.setColorAt(0, colour(Theme::cyan, 0));
    edge.setColorAt(1.0 / 3, colour(Theme::cyan, cyanEdge));
    edge.setColorAt(2.0 / 3, colour(Theme::magenta, magentaEdge));
    edge.setColorAt(1, colour(Theme::magenta, 0));
    painter.fillRect(QRectF(rect.left(), rect.top(), 1, rect.height()), edge);
}

} // namespace

void sidePanel(QPainter& painter, const QRectF& rect, double cyanEdge, double magentaEdge) {
    // Kept as a picture per size: a swirl or a light in the panel repaints a piece of it many times
    // a second, and the ground is opaque, so the piece is a plain copy of rows.
    const QPaintEngine* engine = painter.paintEngine();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSizeF exact = rect.size() * ratio;
    const QPointF at = rect.topLeft() * ratio;
    // At ratio 1.5 a width of 300 is 450 pixels and can be kept, while 301 would be 451.5 and is
    // drawn directly.
    const QSize pixels = exact.toSize();
    // On whole pixels only, where the copy lands exactly where the drawing would.
    const bool whole = QSizeF(pixels) == exact && at == QPointF(at.toPoint());
    // Also draws directly under a scaled or turned painter, where a plain copy would have to be
    // resampled.
    if (!engine || engine->type() != QPaintEngine::Raster || !whole || pixels.isEmpty() ||
        painter.transform().type() > QTransform::TxTranslate) {
        paintSidePanel(painter, rect, cyanEdge, magentaEdge);
        return;
    }
    struct Kept {
        QSize pixels;
        double ratio, cyan, magenta;
        bool smooth;
        QImage picture;
    };
    std::vector<Kept>& kept = keptCache<Kept>(); // a panel or two of each size the window has had
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    const QImage& picture = keptEntry(
                                kept, 4,
                                [&](const Kept& k) {
                                    return k.pixels == pixels && k.ratio == ratio && k.cyan == cyanEdge &&
                                           k.magenta == magentaEdge && k.smooth == smooth;
                                },
                                [&] {
                                    // A format without transparency can be copied without
                                    // blending. The new picture's memory is not cleared, so the
                                    // fill in paintSidePanel has to cover the whole rectangle.
                                    QImage made(pixels, QImage::Format_RGB32);
                                    made.setDevicePixelRatio(ratio);
                                    QPainter p(&made);
                                    p.setRenderHint(QPainter::Antialiasing, smooth);
                                    paintSidePanel(p, QRectF(QPointF(), rect.size()), cyanEdge, magentaEdge);
                                    // The painter must let go of the picture before it is moved
                                    // into the cache.
                                    p.end();
                                    return Kept{pixels, ratio, cyanEdge, magentaEdge, smooth, std::move(made)};
                                })
                                .picture;
    byRect(painter, [&] { painter.drawImage(rect.topLeft(), picture); });
}

// The caches stay registered and fill again with the next painting. It must not run while a kept
// picture is still being drawn, since that picture would go with it.
void releaseKeptPictures() {
    for (void (*release)() : keptReleases()) release();
}

// Runs the paint function once per rectangle of the region being repainted, clipped to it. Two
// small patches in opposite corners then cost two small copies instead of one over the space
// between them. The function may run several times and must draw the same each time.
void byRect(QPainter& painter, const std::function<void()>& paint) {
    QPaintEngine* engine = painter.paintEngine();
    const QRegion repainted = engine ? engine->systemClip() : QRegion();
    // One rectangle leaves nothing to save. A clip already set must stay as it is, because setting
    // a rectangle replaces it and would let the painting out of it.
    if (repainted.rectCount() <= 1 || painter.hasClipping()) {
        paint();
        return;
    }
    // The repainted region is in the device's pixels; each of its rectangles maps back onto the
    // painter's points exactly enough, as Qt still clips to the region itself.
    const QTransform toPoints = painter.deviceTransform().inverted();
    for (const QRect& part : repainted) {
        painter.save();
        painter.setClipRect(toPoints.mapRect(QRectF(part)));
        paint();
        painter.restore();
    }
}

// The painter has to be in the widget's own coordinates, as the picture is drawn at 0, 0. The key
// must change whenever the look does: at the same size, ratio and key the paint function is not
// called again.
void WidgetPicture::draw(QPainter& painter, const QWidget& widget, const std::function<void(QPainter&)>& paint,
                         const QString& key) {
    // A device that is no picture of pixels (a recording or a print) gets the drawing itself.
    if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::User) {
        paint(painter);
        return;
    }
    const double ratio = widget.devicePixelRatioF();
    const QSize pixels = (QSizeF(widget.size()) * ratio).toSize();
    if (pixmap_.isNull() || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != ratio || key_ != key) {
        pixmap_ = QPixmap(pixels);
        pixmap_.setDevicePixelRatio(ratio);
        pixmap_.fill(Qt::transparent);
        QPainter p(&pixmap_);
        p.setRenderHint(QPainter::Antialiasing);
        cuts_.paint([&] { paint(p); });
        key_ = key;
    }
    // The cuts are reported at each drawing, including those where the picture was reused and no
    // text was laid out.
    cuts_.replay();
    byRect(painter, [&] { painter.drawPixmap(0, 0, pixmap_); });
}

} // namespace vuzavo::paint
