/*
 * Plays a launch intro whose look is worked out from the clock rather than from stored progress:
 * paintEvent takes the seconds since start_, and small static functions turn them into text
 * lengths, opacities and a zoom. At full opacity paintStack draws straight to the widget; during
 * the fade it draws into an image that is then scaled and blended. The finish action runs apart
 * from painting, by a scheduled task, a click or a hide, and timedFinishDone_ holds the task and
 * the hide to one call between them.
 */
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// The CRT overlay: a thin line every 3 points and a bright band that crosses from above the top
// edge to below the bottom one every 2.2 s.
struct Scanlines {
    double elapsed = 0;

    void paint(QPainter& painter, QSizeF size) const {
        double w = size.width();
        double h = size.height();
        if (h <= 0) return;
        // A tiled three-point pattern instead of a path of hundreds of rectangles on every frame.
        static const QImage tile = [] {
            QImage image(1, 3, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setPixelColor(0, 0, paint::white(0.045));
            return image;
        }();
        painter.fillRect(QRectF(0, 0, w, h), QBrush(tile));
        double p = std::fmod(elapsed, 2.2) / 2.2;
        // The band is 120 high, so y runs from -120, just above the top, to h + 120. With h = 600
        // and elapsed = 1.1, p is 0.5 and y is 300.
        double y = (h + 240) * p - 120;
        QLinearGradient band(0, y, 0, y + 120);
        band.setColorAt(0, Qt::transparent);
        band.setColorAt(0.5, paint::colour(Theme::cyan, 0.1));
        band.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(0, y, w, 120), band);
    }
};

QFont brandFont(bool primary) {
    QFont font = paint::font(20, primary ? QFont::Bold : QFont::Normal, paint::Design::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    return font;
}

} // namespace

BootSequence::BootSequence(double start, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent), start_(start), onFinish_(std::move(onFinish)), ticker_(new FrameTicker(this)),
      tasks_(std::make_unique<TaskScope>(Scheduler::main())) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    // The delay counts from start, not from now, so time already spent since start shortens the
    // wait.
    tasks_->after(start + finishDelay() - Scheduler::main().now(), [this] { finishOnTime(); });
}

BootSequence::~BootSequence() = default;

// 4.6 s is where fadeOpacity reaches 0; under reduced motion the action runs at 2.2 s, before the
// fade would begin at 3.9 s.
double BootSequence::finishDelay() { return Motion::reduced() ? 2.2 : 4.6; }

BootSequence::LineLook BootSequence::lineLook(const QString& text, int index, double elapsed, bool calm) {
    LineLook look;
    double s = 0.55 + 0.75 * index;
    qsizetype n = text.size();
    qsizetype shown = calm ? n : std::min<qsizetype>(n, qsizetype(std::max(elapsed - s, 0.0) * 34));
    look.text = text.left(shown);
    // The cursor changes state every eighth of a second while the line is being typed, and goes
    // once the line is whole.
    look.cursor = !calm && elapsed >= s && shown < n && int(std::floor(8 * elapsed)) % 2 == 0;
    look.promptShown = calm || elapsed >= s;
    look.checkShown = shown == n;
    return look;
}

double BootSequence::headerOpacity(double elapsed, bool calm) {
    if (calm || elapsed > 0.7) return 1;
    // The sine repeats about every 0.11 s; in its low part the header drops to 0.15, otherwise it
    // follows a ramp that is full at 0.5 s. At 0.25 s the sine is positive, giving 0.5.
    return std::sin(55 * elapsed) <= -0.2 ? 0.15 : std::min(2 * elapsed, 1.0);
}

double BootSequence::creditOpacity(double elapsed, bool calm) {
    return calm ? 1 : std::clamp((elapsed - 2.7) / 0.6, 0.0, 1.0);
}

double BootSequence::fadeOpacity(double elapsed) { return 1 - std::clamp((elapsed - 3.9) / 0.7, 0.0, 1.0); }

double BootSequence::zoom(double elapsed, bool calm) {
    if (calm) return 1;
    double f = std::clamp((elapsed - 3.9) / 0.7, 0.0, 1.0);
    // Squaring f makes the zoom start slowly, over the same 0.7 s as the fade: at 4.25 s f is 0.5
    // and the scale 1.0875.
    return 1 + 0.35 * f * f;
}

void BootSequence::finishOnTime() {
    if (timedFinishDone_) return;
    // Set before the action runs: if the action hides this widget, hideEvent comes back here and
    // must find the call already made.
    timedFinishDone_ = true;
    ticker_->setPaused(true);
    // The action may remove this overlay.
    QPointer<BootSequence> self(this);
    if (onFinish_) onFinish_();
    if (self) update();
}

void BootSequence::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The timed call still follows; the action is safe to run again.
    if (onFinish_) onFinish_();
}

void BootSequence::hideEvent(QHideEvent* event) {
    // A minimised window keeps its intro running; only a removed one has gone away.
    if (event->spontaneous()) return;
    // The pending timed call is dropped because finishOnTime makes it now; if it was made before,
    // the flag turns this one into nothing.
    tasks_->cancelAll();
    finishOnTime();
}

void BootSequence::paintEvent(QPaintEvent*) {
    double elapsed = Scheduler::main().now() - start_;
    bool calm = Motion::reduced();
    double opacity = fadeOpacity(elapsed);
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (opacity >= 1) {
        paintStack(painter, elapsed, calm);
        return;
    }
    // Fading out, the intro goes as one picture: its background, scanlines and text together at
    // one opacity and one zoom, so the screen below comes through evenly rather than between the
    // layers of the intro.
    double ratio = devicePixelRatioF();
    // The image is sized in device pixels and told its ratio, so paintStack can draw in the
    // widget's own coordinates: 800 × 600 at ratio 1.5 becomes 1200 × 900 pixels.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter stack(&layer);
        stack.setRenderHint(QPainter::Antialiasing);
        stack.setRenderHint(QPainter::TextAntialiasing);
        paintStack(stack, elapsed, calm);
    }
    double scale = zoom(elapsed, calm);
    QPointF centre(width() / 2.0, height() / 2.0);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the centre to the origin and back makes the scale act about the middle of the widget,
    // which stays in place while the edges move outward.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawImage(QPointF(0, 0), layer);
}

void BootSequence::paintStack(QPainter& painter, double elapsed, bool calm) {
    QPointF centre(width() / 2.0, height() / 2.0);
    painter.fillRect(rect(), paint::colour(Theme::night));
    QRadialGradient glow(centre, 520);
    glow.setColorAt(0, paint::colour(Theme::violet, 0.22));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
    if (!calm) Scanlines{elapsed}.paint(painter, size());
    paintContent(painter, elapsed, calm);
}

void BootSequence::paintContent(QPainter& painter, double elapsed, bool calm) {
    const double columnWidth = 520;
    const double headerHeight = 30;
    const double rowHeight = 26;
    QFont creditFont = paint::font(13, QFont::Medium, paint::Design::rounded);
    creditFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    double creditHeight = paint::lineHeight(creditFont);
    // The sum repeats the gaps and heights used below, so they must change together; the 3 must
    // match the size of lineKeys. With a credit 16 high the total is 180, and in a height of 600
    // top is 210.
    double total = headerHeight + 26 + 3 * rowHeight + 30 + creditHeight;
    double left = (width() - columnWidth) / 2;
    double top = (height() - total) / 2;

    // Header: the symbol and the two-part brand title, flickering on during the first 0.7 s.
    painter.save();
    // Multiplied in rather than set, so an opacity the caller gave the painter is kept.
    painter.setOpacity(painter.opacity() * headerOpacity(elapsed, calm));
    QRectF symbolBox(left, top + (headerHeight - 30) / 2, 30, 30);
    paint::withShadow(painter, symbolBox, paint::colour(Theme::cyan, 0.8), 10, {}, [&](QPainter& p) {
        drawSymbol(p, symbolBox, QStringLiteral("tornado"), paint::gradient(Theme::spectrumDiagonal(), symbolBox),
                   SymbolWeight::bold);
    });
    double x = symbolBox.right() + 10;
    QFont primary = brandFont(true);
    QFont secondary = brandFont(false);
    QString first = text(QStringLiteral("brand.primary"));
    QString second = text(QStringLiteral("brand.secondary"));
    painter.setFont(primary);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, top, columnWidth, headerHeight), Qt::AlignLeft | Qt::AlignVCenter, first);
    x += paint::textWidth(first, primary) + 10;
    painter.setFont(secondary);
    painter.setPen(paint::secondaryText());
    painter.drawText(QRectF(x, top, columnWidth, headerHeight), Qt::AlignLeft | Qt::AlignVCenter, second);
    painter.restore();

    // The status lines.
    QFont lineFont = paint::font(14, QFont::Medium, paint::Design::monospaced);
    double y = top + headerHeight + 26;
    for (int i = 0; i < int(lineKeys.size()); ++i) {
        LineLook look = lineLook(text(QString::fromLatin1(lineKeys[i])), i, elapsed, calm);
        QRectF row(left, y, columnWidth, rowHeight);
        painter.setFont(lineFont);
        painter.setPen(paint::colour(Theme::cyan, look.promptShown ? 0.9 : 0));
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(">"));
        double textLeft = left + paint::textWidth(QStringLiteral(">"), lineFont) + 8;
        QString shown = look.text + (look.cursor ? QStringLiteral("\u2588") : QString());
        // The room for text leaves out the prompt with its gap, the 12 of the tick and 18 before
        // it: with a prompt 8 wide, 520 - 16 - 30 = 474. The cursor is part of the string that is
        // fitted.
        paint::FittedText fitted = paint::fit(shown, lineFont, columnWidth - (textLeft - left) - 12 - 18, 0.7);
        painter.setFont(fitted.font);
        painter.setPen(paint::white(0.9));
        painter.drawText(QRectF(textLeft, y, columnWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        if (look.checkShown) {
            QRectF check(left + columnWidth - 12, y + (rowHeight - 12) / 2, 12, 12);
            drawSymbol(painter, check, QStringLiteral("checkmark"), paint::colour(Theme::cyan), SymbolWeight::heavy);
        }
        y += rowHeight;
    }

    // The credit line.
    QString credit = text(QStringLiteral("boot.credit"));
    double creditWidth = paint::textWidth(credit, creditFont);
    // The gradient runs over the text's own width, not the column's; the minimum of 1 keeps its
    // two ends apart when the text has no width.
    QRectF creditBox(left, y + 30, std::max(creditWidth, 1.0), creditHeight);
    QLinearGradient creditFill(creditBox.left(), 0, creditBox.right(), 0);
    creditFill.setColorAt(0, paint::colour(Theme::cyan));
    creditFill.setColorAt(1, paint::colour(Theme::magenta));
    painter.save();
    painter.setOpacity(painter.opacity() * creditOpacity(elapsed, calm));
    painter.setFont(creditFont);
    painter.setPen(QPen(QBrush(creditFill), 1));
    painter.drawText(QRectF(left, y + 30, columnWidth, creditHeight), Qt::AlignLeft | Qt::AlignVCenter, credit);
    painter.restore();
}

} // namespace vuzavo
