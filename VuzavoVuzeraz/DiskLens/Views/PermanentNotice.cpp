/*
 * Paints one centred line, a warning symbol and its text, in a strip of fixed height. It holds no
 * state: the text is looked up and fitted at each paint.
 */
#include "VuzavoVuzeraz/DiskLens/Views/PermanentNotice.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

PermanentNotice::PermanentNotice(QWidget* parent) : QWidget(parent) { setFixedHeight(18); }

void PermanentNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = paint::colour(Theme::magenta, 0.85);
    // The 18 held back is the symbol's 12 and the 6 between it and the text.
    const auto line =
        paint::fit(text(QStringLiteral("lens.permanentNote")), paint::font(10.5, QFont::Medium), width() - 18, 0.7);
    const double total = 12 + line.width;
    // Stops at 0, so the symbol is not pushed past the left edge.
    const double left = std::max(0.0, (width() - total) / 2);
    drawSymbol(p, QRectF(left, 3, 12, 12), QStringLiteral("exclamationmark.triangle.fill"), tint,
               SymbolWeight::semibold);
    p.setFont(line.font);
    p.setPen(paint::tintedText(Theme::magenta, 0.85));
    p.drawText(QRectF(left + 18, 0, line.width + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, line.text);
}

} // namespace vuzavo
