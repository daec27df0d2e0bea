/*
 * Paints a warning strip with a ringed lock and a message of up to two lines beside a real button
 * widget. Each show asks for the unreadable folder again, chooses the message and starts the pulse
 * unless motion is reduced; hiding stops it. Painting takes the room for the message from the
 * button's position, so `resizeEvent` has to place the button first.
 */
#include "VuzavoVuzeraz/Effects/Views/AccessBanner.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameLoop.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double inset = 12;
constexpr double spacing = 11;
constexpr double icon = 32;
constexpr double radius = 14;
constexpr double buttonHeight = 28;
constexpr double buttonMaxWidth = 132;
constexpr double buttonPadding = 12;

QFont messageFont() { return paint::font(12, QFont::Medium); }
QFont buttonFont() { return paint::font(11.5, QFont::Bold, paint::Design::rounded); }

// The settings button: a gradient capsule, brighter under the pointer.
class SettingsButton : public QAbstractButton {
public:
    explicit SettingsButton(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
        // Tab reaches the button, but a click does not move the keyboard focus to it.
        setFocusPolicy(Qt::TabFocus);
        setText(vuzavo::text(QStringLiteral("fda.button")));
        setAccessibleName(text());
        // The width follows the title up to a cap: a title of 90 points gives 114, one of 150
        // would need 174 and gets 132.
        const double ideal = paint::textWidth(text(), buttonFont()) + 2 * buttonPadding;
        setFixedSize(int(std::ceil(std::min(buttonMaxWidth, ideal))), int(buttonHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setOpacity(underMouse() ? 1.0 : 0.82);
        QLinearGradient fill(r.left(), 0, r.right(), 0);
        fill.setColorAt(0, paint::colour(Theme::violet));
        fill.setColorAt(1, paint::colour(Theme::magenta, 0.9));
        p.fillPath(paint::capsule(r), fill);
        paint::strokeInside(p, r, -1, paint::white(0.3), 1);
        // Only the capsule and its edge dim without the pointer; the title stays at full strength.
        p.setOpacity(1);
        const paint::FittedText title = paint::fit(text(), buttonFont(), r.width() - 2 * buttonPadding, 0.7);
        p.setFont(title.font);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, title.text);
        if (hasFocus()) paint::focusRing(p, r, -1, 1);
    }
    void enterEvent(QEnterEvent* event) override {
        // `paintEvent` asks `underMouse`, so entering and leaving must each trigger a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

} // namespace

AccessBanner::AccessBanner(QWidget* parent)
    : QWidget(parent), button_(new SettingsButton(this)), pulse_(new FrameLoop(this, 2 * pulseSeconds)),
      halo_(new Halo(this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The general message stands until the first show, when the folder is looked up.
    message_ = vuzavo::text(QStringLiteral("fda.message"));
    setAccessibleName(message_);
    connect(button_, &QAbstractButton::clicked, this, [] { showUnreadableFolder(); });
}

void AccessBanner::showUnreadableFolder() {
    // Asked again at the click, so the folder can differ from the one named when the banner was
    // shown.
    const std::string folder = FullDiskAccess::unreadableFolder();
    if (folder.empty()) {
        FullDiskAccess::openSettings();
        return;
    }
    Reveal::show(QString::fromStdString(folder));
}

// One loop of 2.8 s covers both swings. At phase 0.75, t is 1.5 and the swing 0.5; the smooth step
// gives 0.5 as well, so the opacity is 0.65. The curve is flat at both ends, so the ring turns
// round without a jerk.
double AccessBanner::ringOpacity() const {
    if (!pulsing_ || !pulse_->isStarted()) {
        return 0.4;
    }
    // Out and back: 0 ... 2 over two swings.
    const double t = 2 * pulse_->phase();
    const double swing = t <= 1 ? t : 2 - t;
    return 0.4 + 0.5 * swing * swing * (3 - 2 * swing);
}

QSize AccessBanner::sizeHint() const { return {376, fixedHeight}; }

QSize AccessBanner::minimumSizeHint() const {
    // With the widest button (132) this is 270, which leaves the message 54 points: the 60 here
    // less the 6 extra that `paintEvent` keeps before the button.
    return {int(2 * inset + icon + 2 * spacing + button_->width() + 60), fixedHeight};
}

void AccessBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    button_->move(int(width() - inset - button_->width()), (height() - button_->height()) / 2);
    // The glow's outline is a fixed path in the banner's coordinates, so each new size needs a new
    // one.
    halo_->setGlows({{paint::roundedRect(QRectF(rect()), radius), paint::colour(Theme::magenta, 0.22), 12, {}}});
}

void AccessBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asked when shown, not at every frame of the pulse.
    const std::string folder = FullDiskAccess::unreadableFolder();
    message_ = folder.empty() ? vuzavo::text(QStringLiteral("fda.message"))
                              : vuzavo::text(QStringLiteral("fda.messageAt"), {QString::fromStdString(folder)});
    setAccessibleName(message_);
    // With reduced motion the flag stays false and the ring rests at 0.4.
    if (!Motion::reduced()) {
        pulsing_ = true;
        pulse_->start();
    }
}

void AccessBanner::hideEvent(QHideEvent* event) {
    // Shown again, the banner starts afresh.
    pulse_->stop();
    // `showEvent` only ever sets the flag, so without this a later show under reduced motion would
    // still count as pulsing.
    pulsing_ = false;
    QWidget::hideEvent(event);
}

void AccessBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::roundedRect(r, radius), paint::colour(Theme::magenta, 0.09));
    QLinearGradient border(r.left(), 0, r.right(), 0);
    border.setColorAt(0, paint::colour(Theme::magenta, 0.75));
    border.setColorAt(1, paint::colour(Theme::violet, 0.5));
    paint::strokeInside(p, r, radius, border, 1);

    // Vertically centred: in the 54-point height the ring runs from 11 to 43.
    const QRectF ring(inset, r.center().y() - icon / 2, icon, icon);
    QPainterPath disc;
    disc.addEllipse(ring);
    p.fillPath(disc, paint::colour(Theme::magenta, 0.16));
    paint::strokeInside(p, ring, icon / 2, paint::colour(Theme::magenta, ringOpacity()), 1);
    const double box = paint::symbolBox(14);
    const QRectF symbol(ring.center().x() - box / 2, ring.center().y() - box / 2, box, box);
    QLinearGradient tint(0, symbol.top(), 0, symbol.bottom());
    tint.setColorAt(0, paint::colour(Theme::magenta));
    tint.setColorAt(1, paint::colour(Theme::violet));
    drawSymbol(p, symbol, QStringLiteral("lock.shield.fill"), tint, SymbolWeight::semibold);

    // The message: two lines at most, shrinking to 80 % before it is cut.
    const double left = ring.right() + spacing;
    // At a width of 376 with the widest button, the message gets 232 − 17 − 55 = 160 points. The
    // floor of 1 keeps the line width positive in a very narrow banner.
    const double room = std::max(1.0, button_->x() - spacing - 6 - left);
    const QString& message = message_;
    QFont font = messageFont();
    // Counts wrapped lines as the text's height over the line spacing; the height of 1e6 sets no
    // practical limit.
    auto lines = [&](const QFont& f) {
        return QFontMetricsF(f).boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, message).height() /
               QFontMetricsF(f).lineSpacing();
    };
    // Tries 95, 90, 85 and 80 %, each taken from the full size so that the steps do not compound.
    // The 0.05 above two lines absorbs rounding in the measured height.
    for (double scale = 1.0; scale > 0.8 && lines(font) > 2.05; scale -= 0.05) {
        font.setPointSizeF(messageFont().pointSizeF() * (scale - 0.05));
    }
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.lineSpacing();
    QTextLayout layout(message, font);
    layout.beginLayout();
    QStringList shown;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(room);
        shown << message.mid(line.textStart(), line.textLength());
    }
    // Probes for a third line: it is valid only when text is left over after two, and has to be
    // created before the layout ends.
    QTextLine rest = layout.createLine();
    layout.endLayout();
    if (rest.isValid() && !shown.isEmpty()) {
        // The last line is joined with all the remaining text and then cut to the room, so the
        // ellipsis falls where the line is full instead of after its last whole word.
        shown.last() = metrics.elidedText(shown.last().trimmed() + QStringLiteral(" ") + message.mid(rest.textStart()),
                                          Qt::ElideRight, room);
    }
    p.setFont(font);
    p.setPen(paint::white(0.88));
    // Centres the lines actually shown: two of 15 points start at 27 − 15 = 12.
    double y = r.center().y() - shown.size() * lineHeight / 2;
    for (const QString& line : shown) {
        p.drawText(QRectF(left, y, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line.trimmed());
        y += lineHeight;
    }
}

} // namespace vuzavo
