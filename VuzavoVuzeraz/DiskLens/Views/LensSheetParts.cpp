/*
 * Supplies the building blocks of the sheets: a total row, a rounded box that stacks widgets, and
 * a row of two buttons. The total row mixes a caption widget with text painted beside it, so the
 * two must agree on margins. The box lays out its children in the order of the add and divider
 * calls and paints its background and divider lines itself.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensSheetParts.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

LensTotalRow::LensTotalRow(qint64 count, std::int64_t bytes, RGB accent)
    : count_(count), bytes_(bytes), accent_(accent) {
    setFixedHeight(46);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->addWidget(new Caption(QStringLiteral("confirm.total"), paint::colour(accent_, 0.9)));
    row->addStretch(1);
}

void LensTotalRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont countFont = paint::font(11, QFont::Normal, paint::Design::monospaced);
    // Works out where the caption widget ends: the layout's 14 margin, the width of the
    // capitalised text, then a gap of 24. A text 60 wide puts the count at 98. A change to the
    // margin or caption font must be repeated here, or the count drifts into the caption.
    const double captionEnd =
        14 + paint::textWidth(paint::upper(text(QStringLiteral("confirm.total"))), paint::font(10, QFont::Bold)) + 24;
    p.setFont(countFont);
    p.setPen(paint::white(0.45));
    p.drawText(QRectF(captionEnd, 0, 160, height()), Qt::AlignLeft | Qt::AlignVCenter,
               countText(QStringLiteral("items.count"), count_));
    const QFont totalFont = paint::font(20, QFont::Light, paint::Design::rounded);
    const QString total = ByteFormat::string(bytes_);
    // The extra 4 leaves slack so that rounding in the text width does not cut off a glyph.
    const double w = paint::textWidth(total, totalFont) + 4;
    const QRectF box(width() - 14 - w, 0, w, height());
    paint::withShadow(p, box, paint::colour(accent_, 0.7), 8, QPointF(), [&](QPainter& q) {
        q.setFont(totalFont);
        q.setPen(Qt::white);
        q.drawText(box, Qt::AlignRight | Qt::AlignVCenter, total);
    });
}

LensSummaryBox::LensSummaryBox() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// The cast holds because the constructor installs a QVBoxLayout; replacing the layout would break
// it.
void LensSummaryBox::add(QWidget* widget) { static_cast<QVBoxLayout*>(layout())->addWidget(widget); }

// The line widget merely reserves one unit of height in the column. It paints nothing, and
// paintEvent draws over its place.
void LensSummaryBox::divider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(false);
    line->setAttribute(Qt::WA_StyledBackground, false);
    dividers_.push_back(line);
    add(line);
}

void LensSummaryBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(paint::roundedRect(rect(), 14), paint::white(0.045));
    paint::strokeInside(p, rect(), 14, paint::white(0.09), 1);
    // Lines are direct children, so their geometry is already in the box's coordinates. The
    // pointers are not owned by the vector; Qt deletes the widgets with the box.
    for (QWidget* line : dividers_) p.fillRect(line->geometry(), paint::white(0.1));
}

// The row has no parent yet, so the caller must place it in a layout or own it. Both buttons
// become its children.
QWidget* lensButtonRow(QuietButton* cancel, GlowButton* action) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(cancel);
    layout->addWidget(action, 1);
    return row;
}

} // namespace vuzavo
