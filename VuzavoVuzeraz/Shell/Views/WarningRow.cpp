/*
 * Measures and paints a tinted, rounded row with a symbol at the left and wrapped text beside it.
 * Measuring and painting share the margins, the font and textRoom(), so the height reported to a
 * layout follows the width the text is painted in. A changed text asks for a new layout as well as
 * a repaint, since it may need another number of lines.
 */
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double horizontal = 12;
constexpr double vertical = 9;
constexpr double symbolFrame = 18;
constexpr double spacing = 9;
constexpr double radius = 12;

QFont warningFont() { return paint::font(12, QFont::Medium); }

// What both margins, the symbol's frame and the gap leave for the text: a width of 408 gives 408 -
// 24 - 18 - 9 = 357. The floor of 1 keeps the wrapping width positive in a very narrow row.
double textRoom(double width) { return std::max(1.0, width - 2 * horizontal - symbolFrame - spacing); }

QRectF wrapped(const QString& text, double width) {
    return QFontMetricsF(warningFont()).boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap, text);
}

} // namespace

WarningRow::WarningRow(const QString& symbol, const QString& text, QWidget* parent)
    : QWidget(parent), symbol_(symbol), text_(text) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void WarningRow::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int WarningRow::heightForWidth(int width) const {
    // Rounded up, because a fraction cut off would take height from the last line: a text 14.5
    // high needs 18 + 14.5 = 32.5, so 33.
    return int(std::ceil(2 * vertical + wrapped(text_, textRoom(width)).height()));
}

QSize WarningRow::sizeHint() const { return {408, heightForWidth(408)}; }

QSize WarningRow::minimumSizeHint() const {
    // The least width is 24 + 18 + 9 + 40 = 91, but the height is that for a width of 200.
    return {int(2 * horizontal + symbolFrame + spacing + 40), heightForWidth(200)};
}

void WarningRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::roundedRect(r, radius), paint::colour(Theme::magenta, 0.1));
    paint::strokeInside(p, r, radius, paint::colour(Theme::magenta, 0.6), 1);

    // The symbol sits on the first line's baseline.
    const QFont font = warningFont();
    const QFontMetricsF metrics(font);
    const double textLeft = horizontal + symbolFrame + spacing;
    const double box = paint::symbolBox(12);
    // The baseline lies one ascent below the text's top, and the capitals' middle half a cap
    // height above it: ascent 12 and cap height 8 give 9 + 12 - 4 = 17.
    const double firstLineMiddle = vertical + metrics.ascent() - metrics.capHeight() / 2;
    drawSymbol(p, QRectF(horizontal + (symbolFrame - box) / 2, firstLineMiddle - box / 2, box, box), symbol_,
               paint::colour(Theme::magenta), SymbolWeight::bold);
    p.setFont(font);
    p.setPen(paint::white(0.92));
    paint::drawWrapped(p, QRectF(textLeft, vertical, textRoom(width()), r.height() - 2 * vertical),
               Qt::AlignLeft | Qt::TextWordWrap, text_);
}

} // namespace vuzavo
