#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/FrameLoop.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/KeyQuiet.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <numbers>

namespace vuzavo {

namespace {

constexpr double iconPoints = 14;
constexpr double titleSize = 15;
constexpr double spacing = 9;
constexpr double padding = 18;

QFont titleFont() {
    QFont f = paint::font(titleSize, QFont::Bold, paint::Design::rounded);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

} // namespace

GlowButton::GlowButton(const QString& titleKey, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), titleKey_(titleKey), symbol_(symbol), hover_(new Spring(0.3, 0.7, 0, this)),
      active_(new Ease(0.35, 1, this)), spin_(new FrameLoop(this, turnSeconds, [this] { update(lightArea()); })),
      bodyCuts_(std::make_unique<paint::TextCutMemory>()), halo_(new Halo(this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setText(vuzavo::text(titleKey_));
    setAccessibleName(vuzavo::text(titleKey_));

    auto refresh = [this] {
        updateEffect();
        update();
    };
    connect(hover_, &Spring::valueChanged, this, refresh);
    connect(active_, &Ease::valueChanged, this, refresh);
    updateEffect();
}

GlowButton::~GlowButton() = default;

void GlowButton::setTitleKey(const QString& key) {
    if (key == titleKey_) {
        return;
    }
    titleKey_ = key;
    setTitle(vuzavo::text(key));
}

void GlowButton::setTitle(const QString& title) {
    if (title == text() && title == accessibleName()) return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void GlowButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) {
        return;
    }
    symbol_ = symbol;
    updateGeometry();
    update();
}

void GlowButton::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    applyState();
}

void GlowButton::setActionEnabled(bool enabled) {
    if (enabled == actionEnabled_) {
        return;
    }
    actionEnabled_ = enabled;
    applyState();
}

void GlowButton::applyState() {
    const bool actionable = actionEnabled_ && !busy_;
    // Busy, the button stays a stop whose keys and clicks do nothing: the focus stays on it while
    // its work runs, never handed to a neighbour whose Return does other work, and is there when
    // the work ends. Not possible, it is disabled and hands the focus on as any widget does.
    setEnabled(actionable || busy_);
    active_->setTarget(actionable ? 1 : 0);
    update();
}

bool GlowButton::hitButton(const QPoint& pos) const { return !busy_ && QAbstractButton::hitButton(pos); }

bool GlowButton::isSpinning() const { return spin_->isStarted(); }

QRegion GlowButton::lightArea() const {
    // Each turn of the light changes only the ring along the border: the two rounded ends and
    // thin bands along the long edges. The focus ring stays still and is drawn again within what
    // repaints (a sheet's focused Done button turns its light for as long as the sheet shows).
    // Lifted or scaled, the whole button is drawn anew.
    const Look look = currentLook();
    const int cap = height() / 2 + 1;
    if (look.scale != 1 || look.lift != 0 || width() <= 2 * cap) return rect();
    if (lightArea_.isEmpty() || lightArea_.boundingRect() != rect()) {
        constexpr int band = 3; // the 1.6-point ring and its antialiased edge
        lightArea_ = QRegion(rect()) - QRegion(cap, band, width() - 2 * cap, height() - 2 * band);
    }
    return lightArea_;
}

double GlowButton::borderAngle() const { return 360 * spin_->phase(); }

double GlowButton::largestScale() const {
    // What lies beyond an ancestor's sides is cut off: a button as wide as its row (a sheet's
    // Done) would lose its rounded ends.
    double room = std::numeric_limits<double>::infinity();
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        const QPoint at = mapTo(up, QPoint());
        room = std::min({room, double(at.x()), double(up->width() - at.x() - width())});
        if (up->isWindow()) break;
    }
    return width() > 0 ? 1 + 2 * std::max(0.0, room) / width() : 1;
}

GlowButton::Look GlowButton::lookAt(double h, double a) const {
    return {0.7 + 0.3 * a, 0.22 + a * (0.88 + 0.12 * h - 0.22),
            0.3 + 0.7 * a, 0.25 + a * (0.55 + 0.30 * h - 0.25),
            15 + 7 * h,    std::min(1 + 0.02 * h * a, largestScale()),
            2 * h * a,     0.4 + 0.6 * a};
}

GlowButton::Look GlowButton::targetLook() const {
    return lookAt(hovering_ ? 1 : 0, (actionEnabled_ && !busy_) ? 1 : 0);
}

GlowButton::Look GlowButton::currentLook() const { return lookAt(hover_->value(), active_->value()); }

void GlowButton::updateEffect() {
    const Look look = currentLook();
    // The radius is rounded so a hover does not re-blur the glow on every frame of the spring.
    const double radius = std::round(look.glowRadius);
    halo_->setGlows({{paint::capsule(QRectF(rect())), paint::colour(Theme::violet, look.glowOpacity), radius, {0, 5}}});
    halo_->setTransform(look.scale, look.lift);
    // The lift is an effect only while it moves the button: a widget with any graphics effect is
    // repainted whole, where the border light needs only its ring.
    if (look.scale != 1 || look.lift != 0) {
        if (!lift_) {
            lift_ = new LiftEffect(this);
            setGraphicsEffect(lift_);
        }
        lift_->setTransform(look.scale, look.lift);
    } else if (lift_) {
        // What the last lifted frame covered beyond the button goes too.
        if (parentWidget()) parentWidget()->update(lift_->boundingRect().toAlignedRect().translated(pos()));
        setGraphicsEffect(nullptr); // deletes it
        lift_ = nullptr;
    }
}

QSize GlowButton::sizeHint() const {
    const double content = paint::symbolBox(iconPoints) + spacing + paint::textWidth(text(), titleFont());
    return {int(std::ceil(content + 2 * padding)), fixedHeight};
}

QSize GlowButton::minimumSizeHint() const { return {int(2 * padding + paint::symbolBox(iconPoints)), fixedHeight}; }

const QPixmap& GlowButton::body(const Look& look) {
    const double ratio = devicePixelRatioF();
    BodyKey key{look, size(), ratio, text(), symbol_};
    if (key == bodyKey_ && !body_.isNull()) {
        bodyCuts_->replay();
        return body_;
    }
    bodyKey_ = key;
    body_ = QPixmap((QSizeF(size()) * ratio).toSize());
    body_.setDevicePixelRatio(ratio);
    body_.fill(Qt::transparent);
    QPainter p(&body_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QPainterPath shape = paint::capsule(r);

    p.fillPath(shape, paint::colour(Theme::night));

    QLinearGradient fill(r.left(), 0, r.right(), 0);
    fill.setColorAt(0, paint::colour(Theme::cyan, 0.75 * look.gradientOpacity));
    fill.setColorAt(0.5, paint::colour(Theme::violet, look.gradientOpacity));
    fill.setColorAt(1, paint::colour(Theme::magenta, 0.9 * look.gradientOpacity));
    p.fillPath(shape, fill);

    QLinearGradient gloss(0, r.top(), 0, r.center().y());
    gloss.setColorAt(0, paint::white(0.22 * look.glossOpacity));
    gloss.setColorAt(1, paint::white(0));
    p.fillPath(shape, gloss);

    // Content row, centred; the title shrinks to 70 % before it is cut.
    const double box = paint::symbolBox(iconPoints);
    const double available = r.width() - 2 * padding - box - spacing;
    paint::FittedText title;
    bodyCuts_->paint([&] { title = paint::fit(text(), titleFont(), std::max(0.0, available), 0.7); });
    bodyCuts_->replay();
    const double rowWidth = box + spacing + title.width;
    const double x = r.center().x() - rowWidth / 2;
    const QColor content = paint::white(look.contentOpacity);
    paint::withShadow(p, r, paint::colour(Theme::night, 0.5), 2, {0, 1}, [&](QPainter& q) {
        drawSymbol(q, QRectF(x, r.center().y() - box / 2, box, box), symbol_, content, SymbolWeight::bold);
        q.setFont(title.font);
        q.setPen(content);
        q.drawText(QRectF(x + box + spacing, r.top(), title.width + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   title.text);
    });
    return body_;
}

void GlowButton::paintEvent(QPaintEvent* event) {
    const Look look = currentLook();
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawPixmap(0, 0, body(look));
    p.setOpacity(look.lightOpacity);
    p.drawImage(0, 0, borderLight());
    p.setOpacity(1);
    if (hasFocus() && paint::focusVisible()) p.drawImage(0, 0, focusRing());
}

const QImage& GlowButton::focusRing() {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (focusRing_.size() != pixels || focusRing_.devicePixelRatio() != ratio) {
        focusRing_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        focusRing_.setDevicePixelRatio(ratio);
        focusRing_.fill(Qt::transparent);
        QPainter ring(&focusRing_);
        paint::brightFocusRing(ring, rect(), -1, 4);
    }
    return focusRing_;
}

const QImage& GlowButton::borderLight() {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels != ringPixels_ || light_.devicePixelRatio() != ratio) {
        // The ring's coverage, once per size: a 1.6-point ring inside the capsule.
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(ratio);
        mask.fill(Qt::transparent);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            const QRectF r = rect();
            QPainterPath ring = paint::capsule(r);
            ring.addPath(paint::capsule(r.adjusted(1.6, 1.6, -1.6, -1.6)));
            ring.setFillRule(Qt::OddEvenFill);
            m.fillPath(ring, Qt::white);
        }
        ring_.clear();
        const double cx = pixels.width() / 2.0;
        const double cy = pixels.height() / 2.0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const std::uint32_t alpha = line[x] >> 24;
                if (alpha == 0) continue;
                double angle = std::atan2(y + 0.5 - cy, x + 0.5 - cx);
                if (angle < 0) angle += 2 * std::numbers::pi;
                const auto turn = std::uint16_t(std::lround(angle / (2 * std::numbers::pi) * 65536) & 0xffff);
                ring_.push_back({y * pixels.width() + x, turn, std::uint8_t(alpha)});
            }
        }
        light_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        light_.setDevicePixelRatio(ratio);
        light_.fill(Qt::transparent);
        ringPixels_ = pixels;
    }
    // The light's colour turns clockwise from the angle through eight evenly spaced stops: 256
    // premultiplied steps round the turn, made once.
    static const std::array<std::uint32_t, 256> table = [] {
        const QColor stops[] = {
            paint::white(1),   paint::colour(Theme::cyan),   paint::white(0), paint::colour(Theme::magenta),
            paint::white(0.9), paint::colour(Theme::violet), paint::white(0), paint::white(1)};
        std::array<std::uint32_t, 256> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const double at = double(i) / double(colours.size()) * 7;
            const std::size_t k = std::min<std::size_t>(std::size_t(at), 6);
            const double f = at - double(k);
            const QColor& a = stops[k];
            const QColor& b = stops[k + 1];
            auto channel = [&](double ca, double cb) {
                return std::uint32_t(std::lround((ca * a.alphaF() * (1 - f) + cb * b.alphaF() * f) * 255));
            };
            colours[i] = (channel(1, 1) << 24) | (channel(a.redF(), b.redF()) << 16) |
                         (channel(a.greenF(), b.greenF()) << 8) | channel(a.blueF(), b.blueF());
        }
        return colours;
    }();
    const auto start = std::uint16_t(std::lround(spin_->phase() * 65536) & 0xffff);
    auto* out = reinterpret_cast<std::uint32_t*>(light_.bits());
    for (const RingPixel& pixel : ring_) {
        const std::uint32_t c = table[std::uint16_t(pixel.turn - start) >> 8];
        // Each channel times the ring's coverage / 255, two channels per multiplication.
        const std::uint32_t k = pixel.coverage;
        std::uint32_t rb = (c & 0xff00ff) * k;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        std::uint32_t ag = ((c >> 8) & 0xff00ff) * k;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        out[pixel.index] = ag | rb;
    }
    return light_;
}

void GlowButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    hover_->setTarget(1);
    QAbstractButton::enterEvent(event);
}

void GlowButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    hover_->setTarget(0);
    QAbstractButton::leaveEvent(event);
}

void GlowButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    if (!spin_->isStarted()) {
        spin_->start();
    }
}

void GlowButton::hideEvent(QHideEvent* event) {
    spin_->stop();
    QAbstractButton::hideEvent(event);
}

void GlowButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    updateEffect();
}

void GlowButton::keyPressEvent(QKeyEvent* event) {
    if (busy_ && KeyQuiet::pressesStop(event->key())) {
        event->accept();
        return;
    }
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
