/*
 * Works out where the parts of a row lie and paints them in that order of calculation: the fixed
 * parts claim their room from both edges, and the name gets what is left between them. Painting
 * and hit testing both go through the same layout function, so a caller that passes the same row
 * rectangle finds the check and the reveal button where they were drawn. No state is kept between
 * calls; selection is read from the model at each paint.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterRowFrame.h"

#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCheck.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPicture.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRevealButton.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {
constexpr double lineGap = 3;
constexpr double secondHeight = 16;
QFont nameFont() { return paint::font(12.5, QFont::DemiBold); }
QFont sizeFont() { return paint::font(11.5, QFont::Medium, paint::Design::monospaced); }

// The name is a view into `path` and need not end in a null, so its length is passed along; the
// returned string holds its own copy.
QString lastComponent(const std::string& path) {
    const std::string_view name = daziru::platform::lastPathComponentOrRoot(path);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}
} // namespace

double ClutterRowFrame::sizeWidthFor(const QString& note) {
    if (note.isEmpty()) return sizeWidth;
    // Rounded up so that a fraction of a point does not cut the note: a note 82.3 wide gets 83,
    // one 40 wide keeps the usual 70.
    return std::max(sizeWidth, std::ceil(paint::textWidth(note, ClutterDetailText::font())));
}

// The check and the reveal button depend on the row alone, not on the two widths, so hit tests may
// leave out the size column. The name and the trailing column do depend on them and need the
// widths used for painting.
ClutterRowFrame::Layout ClutterRowFrame::layout(const QRectF& row, double trailingWidth, double sizeColumn) {
    Layout parts;
    const double cy = row.center().y();
    double x = row.left() + padding;
    parts.check = {x, cy - checkSide / 2, checkSide, checkSide};
    x += checkSide + spacing;
    parts.picture = {x, cy - pictureSide / 2, pictureSide, pictureSide};
    x += pictureSide + spacing;
    double right = row.right() - padding;
    parts.reveal = {right - ClutterRevealButton::side, cy - ClutterRevealButton::side / 2, ClutterRevealButton::side,
                    ClutterRevealButton::side};
    right = parts.reveal.left() - spacing;
    parts.size = {right - sizeColumn, row.top(), sizeColumn, row.height()};
    right = parts.size.left() - spacing;
    // The flexible space before the trailing parts is at least 8 points.
    if (trailingWidth > 0 && right - trailingWidth - spacing - 8 - x >= leastNameWidth) {
        parts.trailing = {right - trailingWidth, row.top(), trailingWidth, row.height()};
        right = parts.trailing.left() - spacing;
    }
    right -= 8;
    const double nameHeight = paint::lineHeight(nameFont());
    const double block = nameHeight + lineGap + secondHeight;
    // Name and second line are centred as one block: a name 15 high gives 15 + 3 + 16 = 34, which
    // leaves 9 points above and below in a row of 52.
    const double top = cy - block / 2;
    parts.name = {x, top, std::max(0.0, right - x), nameHeight};
    parts.second = {x, top + nameHeight + lineGap, std::max(0.0, right - x), secondHeight};
    return parts;
}

bool ClutterRowFrame::isSelected(const ClutterModel& model, const std::string& path) {
    return model.selection().isSelected(path);
}

void ClutterRowFrame::paint(QPainter& painter, const QRectF& row, const ClutterModel& model, const std::string& path,
                            const Size& size, bool hovering, bool revealHovered, const Second& second,
                            const Trailing& trailing, QWidget* requester) {
    const bool selected = isSelected(model, path);
    cardGlass(painter, row, radius, selected || hovering);
    if (selected) {
        paint::strokeInside(painter, row, radius, paint::gradient(Theme::spectrumLine(), row, 0.7), 1);
    } else {
        paint::strokeInside(painter, row, radius, paint::white(0.09), 1);
    }
    const Layout parts = layout(row, trailing.paint ? trailing.width : 0, sizeWidthFor(size.note));
    ClutterCheck::paint(painter, parts.check, model, path);
    // Paths listed as age sensitive get their picture with `content` off. The flag is part of the
    // thumbnail's key, so the two kinds are cached apart.
    const bool content = !model.selection().ageSensitive().contains(path);
    ClutterPicture::paint(painter, parts.picture, 7, QString::fromStdString(path), 64, false, content, requester);

    painter.setFont(nameFont());
    painter.setPen(paint::white(0.94));
    // Cut in the middle, so that a long name keeps its beginning and its extension.
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                     paint::elide(lastComponent(path), nameFont(), parts.name.width(), Qt::ElideMiddle));
    // The clip holds an overlong second line inside its column, with 2 points to spare above and
    // below; restoring also drops any pen or font the callback set.
    if (second) {
        painter.save();
        painter.setClipRect(parts.second.adjusted(0, -2, 0, 2));
        second(painter, parts.second);
        painter.restore();
    }
    if (trailing.paint && !parts.trailing.isEmpty()) trailing.paint(painter, parts.trailing);

    // Font and pen are set afresh because the trailing callback runs without a saved state.
    painter.setFont(sizeFont());
    painter.setPen(paint::white(0.9));
    if (size.note.isEmpty()) {
        painter.drawText(parts.size, Qt::AlignRight | Qt::AlignVCenter, ByteFormat::string(size.bytes));
    } else {
        // The figure over its note, the pair centred on the row as the name and its line are.
        const double figure = paint::lineHeight(sizeFont());
        const double top = parts.size.center().y() - (figure + lineGap + ClutterDetailText::height()) / 2;
        painter.drawText(QRectF(parts.size.left(), top, parts.size.width(), figure), Qt::AlignRight | Qt::AlignVCenter,
                         ByteFormat::string(size.bytes));
        painter.setFont(ClutterDetailText::font());
        painter.setPen(paint::secondaryText());
        painter.drawText(QRectF(parts.size.left(), top + figure + lineGap, parts.size.width(),
                                ClutterDetailText::height()),
                         Qt::AlignRight | Qt::AlignVCenter, size.note);
    }
    ClutterRevealButton::paint(painter, parts.reveal, revealHovered);
}

} // namespace vuzavo
