/*
 * Shows one line of text behind a small symbol, centred in a widget that mouse events pass
 * through. The text key drives everything: the constructor and setTextKey derive the accessible
 * name from it, sizeHint measures its text and paintEvent draws it through a kept picture.
 */
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double iconPoints = 10;
constexpr double spacing = 6;

QFont noteFont() { return paint::font(10.5, QFont::Medium); }
} // namespace

TrashNotice::TrashNotice(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(vuzavo::text(textKey_));
}

void TrashNotice::setTextKey(const QString& key) {
    if (key == textKey_) return;
    textKey_ = key;
    setAccessibleName(vuzavo::text(textKey_));
    // The new text may have another width, so the layout has to ask for sizeHint again; a repaint
    // alone would keep the old size.
    updateGeometry();
    update();
}

QSize TrashNotice::sizeHint() const {
    const double width = paint::symbolBox(iconPoints) + spacing + paint::textWidth(vuzavo::text(textKey_), noteFont());
    return {int(std::ceil(width)),
            int(std::ceil(std::max(paint::symbolBox(iconPoints), paint::lineHeight(noteFont()))))};
}

// Counts only symbol and gap, so a layout may narrow the notice and paintEvent fits the text to
// what is left.
QSize TrashNotice::minimumSizeHint() const {
    return {int(paint::symbolBox(iconPoints) + spacing), sizeHint().height()};
}

void TrashNotice::paintEvent(QPaintEvent*) {
    // Still: drawn once per size and text, copied when what lies beneath repaints.
    const QString text = vuzavo::text(textKey_);
    QPainter painter(this);
    picture_.draw(
        painter, *this,
        [&](QPainter& p) {
            const QColor colour = paint::secondaryText();
            const double box = paint::symbolBox(iconPoints);
            const paint::FittedText note = paint::fit(text, noteFont(), std::max(0.0, width() - box - spacing), 0.7);
            // Centres symbol, gap and text as one group: with a width of 200, a box of 12 and a
            // note of 100, it starts at 100 - 59 = 41.
            const double x = width() / 2.0 - (box + spacing + note.width) / 2;
            drawSymbol(p, QRectF(x, height() / 2.0 - box / 2, box, box), QStringLiteral("arrow.uturn.backward"), colour,
                       SymbolWeight::semibold);
            p.setFont(note.font);
            p.setPen(colour);
            p.drawText(QRectF(x + box + spacing, 0, note.width + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                       note.text);
        },
        text);
}

} // namespace vuzavo
