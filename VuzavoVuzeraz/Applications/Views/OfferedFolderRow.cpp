/*
 * Draws a checkable button whose title and detail wrap, and reports a height that depends on its
 * width. The measuring helpers serve both heightForWidth and paintEvent, so the height asked of
 * the layout matches the text drawn. The checked state lives in QAbstractButton, and painting only
 * reads it.
 */
#include "VuzavoVuzeraz/Applications/Views/OfferedFolderRow.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double horizontal = 12;
constexpr double vertical = 9;
constexpr double markSide = 18;
constexpr double spacing = 10;
constexpr double lineGap = 2;
constexpr double radius = 12;

QFont offeredTitleFont() { return paint::font(12, QFont::DemiBold); }
QFont detailFont() { return paint::font(11.5, QFont::Normal); }

// At a width of 408 the text gets 408 - 24 - 18 - 10 = 356. The floor of 1 keeps the wrapping
// width positive on a very narrow row.
double textRoom(double width) { return std::max(1.0, width - 2 * horizontal - markSide - spacing); }

double wrappedHeight(const QFont& font, const QString& text, double width) {
    // The rectangle is far taller than any real text, so only the width limits the wrapping.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap, text).height();
}

} // namespace

OfferedFolderRow::OfferedFolderRow(const QString& title, const QString& detail, QWidget* parent)
    : QAbstractButton(parent), title_(title), detail_(detail) {
    setCheckable(true);
    setChecked(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag in the policy a layout would use the size hint's height and ignore
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

void OfferedFolderRow::setDetail(const QString& detail) {
    if (detail == detail_) return;
    detail_ = detail;
    setAccessibleDescription(detail);
    // A new detail can wrap to another number of lines, so the layout has to ask for the height
    // again; update alone would repaint at the old size.
    updateGeometry();
    update();
}

int OfferedFolderRow::heightForWidth(int width) const {
    const double room = textRoom(width);
    // Rounded up, so a fraction of a point does not cut the last line.
    return int(std::ceil(2 * vertical + wrappedHeight(offeredTitleFont(), title_, room) + lineGap +
                         wrappedHeight(detailFont(), detail_, room)));
}

QSize OfferedFolderRow::sizeHint() const { return {408, heightForWidth(408)}; }

QSize OfferedFolderRow::minimumSizeHint() const {
    // The least width is 24 + 18 + 10 + 40 = 92, but the height is reckoned at 200, since wrapping
    // at 92 would demand a much taller row.
    return {int(2 * horizontal + markSide + spacing + 40), heightForWidth(200)};
}

void OfferedFolderRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::roundedRect(r, radius), paint::white(isChecked() ? 0.08 : 0.04));
    paint::strokeInside(p, r, radius, paint::white(0.14), 1);
    if (hasFocus()) paint::focusRing(p, r, radius);

    const double room = textRoom(width());
    const double left = horizontal + markSide + spacing;
    const QFontMetricsF metrics(offeredTitleFont());
    // The mark is centred on the title's first line, so it stays at the top when the text wraps.
    const double firstLineMiddle = vertical + metrics.height() / 2;
    SelectionMark::paintMark(p, QRectF(horizontal, firstLineMiddle - markSide / 2, markSide, markSide),
                             isChecked() ? SelectionState::all : SelectionState::none, true);
    const double titleHeight = wrappedHeight(offeredTitleFont(), title_, room);
    p.setFont(offeredTitleFont());
    p.setPen(paint::white(0.92));
    paint::drawWrapped(p, QRectF(left, vertical, room, titleHeight), Qt::AlignLeft | Qt::TextWordWrap, title_);
    p.setFont(detailFont());
    p.setPen(paint::white(0.6));
    // The detail starts below the title's measured height, so a title of two lines moves it down.
    paint::drawWrapped(p, QRectF(left, vertical + titleHeight + lineGap, room, r.height() - titleHeight - 2 * vertical),
                       Qt::AlignLeft | Qt::TextWordWrap, detail_);
}

} // namespace vuzavo
