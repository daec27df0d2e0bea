/*
 * Paints a rounded box with a head row and one row per failed item, title and category at the
 * left, reason at the right. The widget's fixed height is computed from the number of failures,
 * and paintEvent steps down by the same constants, so listHeight and the painting must change
 * together. For every row paintEvent asks rowText for strings already cut to the current width,
 * then draws them without further clipping.
 */
#include "VuzavoVuzeraz/Cleanup/Views/FailureList.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double inset = 13;
constexpr double radius = 14;
constexpr double rowSpacing = 8;
constexpr double minimumGap = 6;

QFont headFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
    return f;
}
// rowText measures with these fonts and paintEvent draws with them; if the two differed, a cut
// text would no longer fit its room.
QFont titleFont() { return paint::font(11.5, QFont::Medium); }
QFont categoryFont() { return paint::font(9.5, QFont::Normal); }
QFont reasonFont() { return paint::font(10.5, QFont::Medium); }

} // namespace

FailureList::FailureList(std::vector<Failure> failures, QWidget* parent)
    : QWidget(parent), failures_(std::move(failures)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(listHeight());
}

void FailureList::setFailures(std::vector<Failure> failures) {
    // Stored first, because listHeight counts failures_. The explicit update is needed when the
    // new list is as long as the old one: the height then stays the same and no resize brings a
    // repaint.
    failures_ = std::move(failures);
    setFixedHeight(listHeight());
    update();
}

// Three failures give 30 + 3 * (1 + 36) = 141; an empty list still has its 30-point head.
int FailureList::listHeight() const { return headHeight + int(failures_.size()) * (dividerHeight + rowHeight); }

QSize FailureList::sizeHint() const { return {380, listHeight()}; }

QSize FailureList::minimumSizeHint() const { return {int(4 * inset), listHeight()}; }

// An index past the end throws std::out_of_range, through at().
FailureList::RowText FailureList::rowText(std::size_t index) const {
    const Failure& failure = failures_.at(index);
    RowText row;
    row.reason = text(reasonKey(failure.reason));
    const double reasonWidth = paint::textWidth(row.reason, reasonFont());
    // The reason is measured first because it is never cut; title and category share what remains.
    // At a width of 380 with a reason 70 wide, that is 380 - 26 - 70 - 8 = 276. A very narrow
    // widget gives 0 rather than a negative width.
    const double room = std::max(0.0, width() - 2 * inset - reasonWidth - std::max(rowSpacing, minimumGap));
    row.title = QFontMetricsF(titleFont()).elidedText(failure.title, Qt::ElideMiddle, room);
    const QString category = text(categoryKey(failure.categoryID));
    const QString below =
        failure.subtitle.isEmpty() ? category : failure.subtitle + QStringLiteral(" \u00b7 ") + category;
    row.category = QFontMetricsF(categoryFont()).elidedText(below, Qt::ElideRight, room);
    return row;
}

void FailureList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::roundedRect(r, radius), paint::colour(Theme::magenta, 0.07));
    paint::strokeInside(p, r, radius, paint::colour(Theme::magenta, 0.45), 1);

    const double left = inset;
    const double right = r.width() - inset;

    // Head row.
    const double box = paint::symbolBox(10);
    drawSymbol(p, QRectF(left, headHeight / 2.0 - box / 2, box, box), QStringLiteral("exclamationmark.triangle.fill"),
               paint::colour(Theme::magenta), SymbolWeight::bold);
    p.setFont(headFont());
    p.setPen(paint::tintedText(Theme::magenta));
    const double headX = left + box + 7;
    p.drawText(QRectF(headX, 0, std::max(0.0, right - headX), headHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(headFont())
                   .elidedText(paint::upper(vuzavo::text(QStringLiteral("result.title"))), Qt::ElideRight,
                               std::max(0.0, right - headX)));

    double y = headHeight;
    // The first divider lies at y = 30 and its row spans 31 to 67, where the next divider starts.
    // After the last row y equals listHeight().
    for (std::size_t i = 0; i < failures_.size(); ++i) {
        p.fillRect(QRectF(left, y, right - left, dividerHeight), paint::white(0.06));
        y += dividerHeight;
        const RowText row = rowText(i);
        const double titleHeight = paint::lineHeight(titleFont());
        const double categoryHeight = paint::lineHeight(categoryFont());
        // Centres the two lines and the 1-point gap between them as one block: with line heights
        // of 14 and 12 the block starts (36 - 14 - 1 - 12) / 2 = 4.5 below the divider.
        const double stackTop = y + (rowHeight - titleHeight - 1 - categoryHeight) / 2;
        p.setFont(titleFont());
        p.setPen(paint::white(0.9));
        // The rectangle runs the full width, under the reason as well; the two don't meet because
        // rowText has already cut the title.
        p.drawText(QRectF(left, stackTop, right - left, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        p.setFont(categoryFont());
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(left, stackTop + titleHeight + 1, right - left, categoryHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, row.category);
        p.setFont(reasonFont());
        p.setPen(paint::tintedText(Theme::magenta));
        p.drawText(QRectF(left, y, right - left, rowHeight), Qt::AlignRight | Qt::AlignVCenter, row.reason);
        y += rowHeight;
    }
}

} // namespace vuzavo
