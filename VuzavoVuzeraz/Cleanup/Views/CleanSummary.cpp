/*
 * Shows the result of a clean in two forms: a large widget that paints itself, and a compact one
 * that hands its figure to a FreedLine. Both keep the raw counts and work out the bytes to show
 * through RemovedFigure each time they are asked. In the large form a frame loop runs while the
 * widget is shown and requests repaints of the disc's area. Each paint scales a ready-made blurred
 * disc to the current point of the breath, then lays the ring, check mark and texts over it.
 */
#include "VuzavoVuzeraz/Cleanup/Views/CleanSummary.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameLoop.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double discSide = 124;
constexpr double ringSide = 96;
constexpr double spacing = 14;
constexpr double bottomPadding = 30;

QFont captionFont() {
    QFont f = paint::font(10.5, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    return f;
}

QFont freedFont() { return paint::font(40, QFont::Light, paint::Design::rounded); }

double smoothstep(double t) { return t * t * (3 - 2 * t); }

} // namespace

// The loop's cycle is twice breathSeconds, 3.6 s, because one cycle holds the way out and the way
// back.
CleanSummary::CleanSummary(std::int64_t freed, QWidget* parent, std::int64_t trashed)
    : QWidget(parent), freed_(freed), trashed_(trashed),
      breath_(new FrameLoop(this, 2 * breathSeconds, [this] { update(discArea()); })) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Clicks pass through to whatever lies beneath the summary.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(vuzavo::text(captionKey()) + QLatin1Char(' ') + freedText());
}

void CleanSummary::setFreed(std::int64_t freed, std::int64_t trashed) {
    freed_ = freed;
    trashed_ = trashed;
    // The texts are painted and not held by child widgets, so the accessible name has to be
    // renewed by hand with every new figure.
    setAccessibleName(vuzavo::text(captionKey()) + QLatin1Char(' ') + freedText());
    update();
}

QString CleanSummary::freedText() const { return ByteFormat::string(RemovedFigure::of(freed_, trashed_).bytes); }

QString CleanSummary::captionKey() const { return QString::fromLatin1(RemovedFigure::of(freed_, trashed_).captionKey); }

bool CleanSummary::isGlowing() const { return glowing_; }

// Before the first show the disc rests at 0.94, and shown without a running loop it stays at 1.12.
// While breathing, phase 0.25 gives t 0.5, swing 0.5 and scale 1.03.
double CleanSummary::discScale() const {
    if (!glowing_) {
        return 0.94;
    }
    if (!breath_->isStarted()) {
        return 1.12;
    }
    // Out over 1.8 s and back over 1.8 s, easing in and out each way.
    const double t = 2 * breath_->phase();
    // The second half of the cycle is folded back, so t of 1.5 gives the same swing as 0.5.
    const double swing = smoothstep(t <= 1 ? t : 2 - t);
    return 0.94 + (1.12 - 0.94) * swing;
}

void CleanSummary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing clears this again, so a summary that is hidden and shown once more does not return
    // to its unlit size.
    glowing_ = true;
    // Under reduced motion the glow is simply on.
    if (!Motion::reduced() && !breath_->isStarted()) {
        breath_->start();
    }
}

void CleanSummary::hideEvent(QHideEvent* event) {
    breath_->stop();
    QWidget::hideEvent(event);
}

QSize CleanSummary::sizeHint() const { return {376, 360}; }

QSize CleanSummary::minimumSizeHint() const {
    // Only the disc sets the minimum width, since the texts are fitted to the width when painted.
    // The height must hold the whole stack and the bottom padding.
    const double content =
        discSide + spacing + paint::lineHeight(captionFont()) + spacing + paint::lineHeight(freedFont());
    return {int(discSide), int(std::ceil(content + bottomPadding))};
}

QPointF CleanSummary::discCentre() const {
    const double captionHeight = paint::lineHeight(captionFont());
    const double freedHeight = paint::lineHeight(freedFont());
    // The ring's frame is the disc's 124 points, the stack centred above the bottom padding.
    const double stack = discSide + spacing + captionHeight + spacing + freedHeight;
    // The stack must add up the same parts as paintContent steps through, or the column is no
    // longer centred. In a widget lower than the minimum height, top turns negative and the disc
    // moves up past the edge.
    const double top = (height() - bottomPadding - stack) / 2;
    return {width() / 2.0, top + discSide / 2};
}

QRect CleanSummary::discArea() const {
    // Measured at the largest scale, 124 * 1.12 / 2 = 69.44, plus the blur's margin and one point
    // to spare. A smaller area would leave the rim of an earlier frame on screen.
    const double reach = discSide * 1.12 / 2 + paint::margin(6) + 1;
    const QPointF c = discCentre();
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

void CleanSummary::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatioF();
    const QPointF centre = discCentre();

    // The breathing disc: the spectrum at 0.18, blurred; made once at its largest and scaled.
    const int margin = paint::margin(6);
    const double largest = discSide * 1.12;
    // The image is sized in device pixels, so a move to a screen with another ratio needs a new
    // one. At ratio 2 the mask is 278 pixels wide, from 138.88 points.
    if (disc_.isNull() || discRatio_ != dpr) {
        QImage mask((QSizeF(largest, largest) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.setPen(Qt::NoPen);
        m.setBrush(Qt::black);
        m.drawEllipse(QRectF(0, 0, largest, largest));
        // The painter has to let go of the mask before the blur reads it.
        m.end();
        disc_ = paint::blurredShadow(mask, Qt::white, 6);
        QPainter g(&disc_);
        // SourceIn keeps the blurred alpha and replaces the colour, so the white of the shadow
        // never shows; the gradient's 0.18 thins it further.
        g.setCompositionMode(QPainter::CompositionMode_SourceIn);
        g.fillRect(QRectF(0, 0, largest + 2 * margin, largest + 2 * margin),
                   paint::gradient(Theme::spectrumDiagonal(), QRectF(margin, margin, largest, largest), 0.18));
        g.end();
        discRatio_ = dpr;
    }
    {
        // The image is already at 1.12, so that scale maps to 1 and 0.94 to about 0.84; it is only
        // ever shrunk, not enlarged.
        const double scale = discScale() / 1.12;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(centre);
        p.scale(scale, scale);
        // The image carries the blur's margin on every side, so the offset includes it to put the
        // disc's middle on the translated origin.
        p.drawImage(QPointF(-largest / 2 - margin, -largest / 2 - margin), disc_);
        p.restore();
    }

    content_.draw(
        p, *this, [this](QPainter& q) { paintContent(q); }, QString::number(freed_));
}

void CleanSummary::paintContent(QPainter& p) {
    const QFont captionBase = captionFont();
    const QFont freedBase = freedFont();
    const double captionHeight = paint::lineHeight(captionBase);
    const double freedHeight = paint::lineHeight(freedBase);
    const QPointF centre = discCentre();
    const double cx = centre.x();
    // This is the disc's square and not the ring's: the caption starts 14 below the disc, which is
    // 28 below the smaller ring.
    const QRectF ringFrame(cx - discSide / 2, centre.y() - discSide / 2, discSide, discSide);

    const QRectF ring(centre.x() - ringSide / 2, centre.y() - ringSide / 2, ringSide, ringSide);
    paint::strokeInside(p, ring, ringSide / 2, paint::gradient(Theme::spectrumDiagonal(), ring), 1.5);
    const double box = paint::symbolBox(38);
    const QRectF check(centre.x() - box / 2, centre.y() - box / 2, box, box);
    paint::withShadow(p, check.adjusted(-4, -4, 4, 4), paint::colour(Theme::cyan, 0.8), 12, {}, [&](QPainter& q) {
        drawSymbol(q, check, QStringLiteral("checkmark"), paint::gradient(Theme::spectrumDiagonal(), check),
                   SymbolWeight::semibold);
    });

    double y = ringFrame.bottom() + spacing;
    const paint::FittedText caption = paint::fit(paint::upper(vuzavo::text(captionKey())), captionBase, width(), 0.6);
    p.setFont(caption.font);
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(0, y, width(), captionHeight), Qt::AlignHCenter | Qt::AlignVCenter, caption.text);
    // The step uses the unfitted font's line height, so the figure stays in place when the caption
    // is shrunk to fit.
    y += captionHeight + spacing;

    // The clamp keeps the available width from going negative in a widget narrower than 8 points.
    const paint::FittedText freed = paint::fit(freedText(), freedBase, std::max(0.0, width() - 8.0), 0.6);
    const QRectF freedRect(cx - freed.width / 2 - 1, y, freed.width + 2, freedHeight);
    paint::withShadow(p, freedRect.adjusted(-4, 0, 4, 0), paint::colour(Theme::violet, 0.8), 14, {}, [&](QPainter& q) {
        q.setFont(freed.font);
        q.setPen(Qt::white);
        q.drawText(freedRect, Qt::AlignCenter, freed.text);
    });
}

// The line is made last because freedText() reads both counts, which must be set by then. It has
// no parent until the layout takes it in.
CompactSummary::CompactSummary(std::int64_t freed, QWidget* parent, std::int64_t trashed)
    : QWidget(parent), freed_(freed), trashed_(trashed),
      line_(new FreedLine(QString::fromLatin1(RemovedFigure::of(freed, trashed).captionKey), freedText())) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(line_);
    // The 6 matches the layout's bottom margin, leaving the line exactly its own fixed height.
    setFixedHeight(FreedLine::fixedHeight + 6);
}

void CompactSummary::setFreed(std::int64_t freed, std::int64_t trashed) {
    freed_ = freed;
    trashed_ = trashed;
    line_->setValue(freedText());
}

QString CompactSummary::freedText() const { return ByteFormat::string(RemovedFigure::of(freed_, trashed_).bytes); }

} // namespace vuzavo
