#include "VuzavoVuzeraz/Shell/Views/Badge.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double iconPoints = 7.5;
constexpr double labelSize = 9;
constexpr double spacing = 3;
constexpr double padding = 6;

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}
} // namespace

Badge::Badge(const QString& title, const QColor& tint, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_title(title), m_symbol(symbol), m_tint(tint)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    resizeToContent();
}

void Badge::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    resizeToContent();
}

void Badge::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    resizeToContent();
}

void Badge::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void Badge::resizeToContent()
{
    setFixedSize(sizeHint());
    update();
}

QSize Badge::sizeHint() const
{
    double width = paint::textWidth(m_title, paint::font(labelSize, QFont::DemiBold));
    if (!m_symbol.isEmpty()) {
        width += paint::symbolBox(iconPoints) + spacing;
    }
    return {int(std::ceil(width + 2 * padding)), fixedHeight};
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::capsule(r), withOpacity(m_tint, 0.13));
    paint::strokeInside(p, r, -1, withOpacity(m_tint, 0.45), 0.8);
    double x = padding;
    if (!m_symbol.isEmpty()) {
        const double box = paint::symbolBox(iconPoints);
        drawSymbol(p, QRectF(x, r.center().y() - box / 2, box, box), m_symbol, m_tint, SymbolWeight::heavy);
        x += box + spacing;
    }
    p.setFont(paint::font(labelSize, QFont::DemiBold));
    p.setPen(m_tint);
    p.drawText(QRectF(x, r.top(), r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

} // namespace vuzavo
