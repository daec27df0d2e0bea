/*
 * Paints a sidebar entry from its section, its value text and two flags, selected and hovering.
 * The setters and the pointer events change that state and request a repaint; paintEvent then
 * derives every colour and position from it. A click does not select the row by itself: the
 * selection changes only through setSelected.
 */
#include "VuzavoVuzeraz/Monitor/Views/SidebarRow.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

namespace {
// Passes the length along because a string_view need not end in a null character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
} // namespace

SidebarRow::SidebarRow(MonitorSection section, QWidget* parent) : QAbstractButton(parent), section_(section) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    setAccessibleName(vuzavo::text(qt(titleKey(section))));
}

void SidebarRow::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    setAccessibleDescription(value);
    update();
}

void SidebarRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

// Hovering is tracked even while the row is selected, so the faint fill appears at once if the
// selection moves away under the pointer.
void SidebarRow::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void SidebarRow::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = rect();
    // Selection takes precedence over hovering; the two fills are never laid over each other.
    if (selected_) {
        p.fillPath(paint::roundedRect(r, 11), paint::gradient(Theme::spectrumLine(), r, 0.22));
        paint::strokeInside(p, r, 11, paint::gradient(Theme::spectrumLine(), r, 0.8), 1);
    } else if (hovering_) {
        p.fillPath(paint::roundedRect(r, 11), paint::white(0.07));
    }
    if (hasFocus()) paint::focusRing(p, r, 11);

    // Centred vertically: in a row 44 high the symbol covers 13 to 31.
    QRectF symbol(10, r.center().y() - 9, 18, 18);
    QString name = qt(symbolName(section_));
    if (selected_)
        drawSymbol(p, symbol, name, paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::bold);
    else
        drawSymbol(p, symbol, name, paint::white(0.55), SymbolWeight::bold);

    // At the hinted width of 166 the symbol ends at 28, the texts start at 36 and have 120, which
    // leaves 10 free on the right.
    double x = symbol.right() + 8;
    double width = r.width() - 10 - x;
    QFont titleFont = paint::font(12, selected_ ? QFont::DemiBold : QFont::Medium);
    QFont valueFont = paint::font(10.5, QFont::Medium, paint::Design::monospaced);
    double titleHeight = paint::lineHeight(titleFont);
    double valueHeight = paint::lineHeight(valueFont);
    // Title, a gap of 1 and value are centred as one block, so both lines shift if either font
    // changes height.
    double top = r.center().y() - (titleHeight + 1 + valueHeight) / 2;
    paint::FittedText title = paint::fit(vuzavo::text(qt(titleKey(section_))), titleFont, width, 0.7);
    p.setFont(title.font);
    p.setPen(paint::white(selected_ ? 1 : 0.75));
    p.drawText(QRectF(x, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title.text);
    paint::FittedText value = paint::fit(value_, valueFont, width, 0.7);
    p.setFont(value.font);
    p.setPen(selected_ ? paint::colour(Theme::cyan) : paint::secondaryText());
    p.drawText(QRectF(x, top + titleHeight + 1, width, valueHeight), Qt::AlignLeft | Qt::AlignVCenter, value.text);
}

} // namespace vuzavo
