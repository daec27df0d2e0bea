/*
 * Draws one leftover and decides what a click on it means, keeping no layout between the two.
 * Painting works inward from both ends: mark and symbol from the left, then reveal button, size
 * and badge from the right, and the name and folder share what remains. The reveal button's place
 * comes from revealRect in both paint and click, so the drawn circle and its click area stay
 * together. A row refers to its leftover without copying it, so it must not outlive the item.
 */
#include "VuzavoVuzeraz/Applications/Views/LeftoverRow.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/ConfidenceBadge.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

namespace vuzavo {

namespace {
constexpr double spacing = 9;
constexpr double markSide = 17;
constexpr double symbolColumn = 16;
QFont nameFont() { return paint::font(11.5, QFont::Medium); }
QFont folderFont() { return paint::font(9, QFont::Normal, paint::Design::monospaced); }
QFont sizeFont() { return paint::font(10.5, QFont::Medium, paint::Design::monospaced); }
QFont adminFont() { return paint::font(9, QFont::Medium); }
constexpr double minimumNameRoom = 60;
} // namespace

// Empty when nothing else uses the item; toolTip and paint test the same field before they use the
// text.
QString LeftoverRow::usedByText(const daziru::uninstall::Leftover& item) {
    if (!item.usedBy) return {};
    return vuzavo::text(QStringLiteral("apps.usedByCopy"), {PathFormat::shortPath(QString::fromStdString(*item.usedBy))});
}

QString LeftoverRow::toolTip(const daziru::uninstall::Leftover& item) {
    QStringList lines;
    if (item.usedBy) lines << usedByText(item);
    if (item.requiresAdmin) lines << vuzavo::text(QStringLiteral("apps.admin"));
    return lines.join(QLatin1Char('\n'));
}

// A square at the right edge, centred in height: in a row 38 high it spans 8 to 30.
QRectF LeftoverRow::revealRect(const QRectF& rect) {
    return {rect.right() - revealSide, rect.center().y() - revealSide / 2, revealSide, revealSide};
}

void LeftoverRow::click(const QRectF& rect, QPointF point, const std::function<void()>& onToggle,
                        const std::function<void()>& onReveal) {
    // Tested first because the button lies inside the row. Without a reveal callback a click there
    // does nothing, rather than falling through to the toggle.
    if (revealRect(rect).contains(point)) {
        if (onReveal) onReveal();
    } else if (rect.contains(point) && onToggle) {
        onToggle();
    }
}

void LeftoverRow::paint(QPainter& p, const QRectF& rect) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's present opacity, so a list that is itself faded keeps its
    // fade. The restore at the end undoes it for the next row.
    p.setOpacity(p.opacity() * (selected_ ? 1.0 : 0.6));
    const double cy = rect.center().y();

    // Mark and group symbol.
    double x = rect.left();
    SelectionMark::paintMark(p, QRectF(x, cy - markSide / 2, markSide, markSide),
                             selected_ ? SelectionState::all : SelectionState::none, true);
    x += markSide + spacing;
    const double box = paint::symbolBox(10.5);
    const QRectF symbol(x + (symbolColumn - box) / 2, cy - box / 2, box, box);
    drawSymbol(p, symbol, QString::fromUtf8(leftoverGroupSymbol(leftoverGroup(item_.kind)).data()),
               paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::semibold);
    x += symbolColumn + spacing;

    // Trailing parts, from the right edge: reveal, size, badge.
    const QRectF reveal = revealRect(rect);
    QPainterPath circle;
    circle.addEllipse(reveal);
    p.fillPath(circle, paint::white(hovering_ ? 0.14 : 0.07));
    const double glass = paint::symbolBox(9.5);
    drawSymbol(p, QRectF(reveal.center().x() - glass / 2, reveal.center().y() - glass / 2, glass, glass),
               QStringLiteral("magnifyingglass"), paint::white(0.7), SymbolWeight::bold);
    double right = reveal.left() - spacing;
    const QString size = ByteFormat::string(item_.sizeOnDisk);
    const double sizeWidth = paint::textWidth(size, sizeFont());
    p.setFont(sizeFont());
    p.setPen(paint::white(0.85));
    // One point wider than measured, so rounding does not cut the text.
    p.drawText(QRectF(right - sizeWidth, rect.top(), sizeWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
               size);
    right -= sizeWidth + spacing;
    if (showsConfidence_) {
        const double w = ConfidenceBadge::width(item_.confidence);
        ConfidenceBadge::paint(p, QPointF(right - w, cy - Badge::fixedHeight / 2.0), item_.confidence);
        right -= w + spacing;
    }
    // Whichever part came last has already taken off the full spacing of 9; giving back 3 leaves
    // the gap of 6.
    right += spacing - 6; // at least 6 points before the trailing parts

    // Name over folder.
    const double room = std::max(0.0, right - x);
    const QString path = QString::fromStdString(item_.url);
    const QFileInfo info(path);
    const QFontMetricsF names(nameFont());
    const double folderHeight = paint::lineHeight(folderFont());
    const double lockBox = paint::symbolBox(8.5);
    // The lock says in words why the item stays, where the name keeps room enough beside it.
    const QString adminLabel = item_.requiresAdmin ? vuzavo::text(QStringLiteral("apps.admin")) : QString();
    const double adminWidth = paint::textWidth(adminLabel, adminFont());
    // The 5 and 4 are the gaps before the lock and before its label. With a lock of 10 and a label
    // of 80, the label appears from a room of 159 upwards; below that only the lock is drawn.
    const bool labelled = item_.requiresAdmin && room - lockBox - 5 - adminWidth - 4 >= minimumNameRoom;
    const double lockRoom = item_.requiresAdmin ? lockBox + 5 + (labelled ? adminWidth + 4 : 0) : 0;
    // The lock's room is taken off before eliding, so a long name shortens instead of pushing the
    // lock under the size. Eliding in the middle keeps the start of the name and its extension.
    const QString name = paint::elidedText(names, info.fileName(), Qt::ElideMiddle, std::max(0.0, room - lockRoom));
    // A name in a taller face (Thai) takes its own line's height.
    const double nameHeight = paint::lineHeight(name, nameFont());
    // Centres name and folder as one block with 1.5 points between them.
    const double top = cy - (nameHeight + 1.5 + folderHeight) / 2;
    p.setFont(nameFont());
    p.setPen(paint::white(0.92));
    p.drawText(QRectF(x, top, room, nameHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (item_.requiresAdmin) {
        // Follows the name as elided, so the lock sits right behind the visible text.
        const double after = x + names.horizontalAdvance(name) + 5;
        drawSymbol(p, QRectF(after, top + (nameHeight - lockBox) / 2, lockBox, lockBox), QStringLiteral("lock.fill"),
                   paint::colour(Theme::magenta), SymbolWeight::bold);
        if (labelled) {
            p.setFont(adminFont());
            p.setPen(paint::tintedText(Theme::magenta));
            p.drawText(QRectF(after + lockBox + 4, top, adminWidth + 1, nameHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       adminLabel);
        }
    }
    // What another copy of the program still uses says whose it is in place of its folder.
    const QString under = item_.usedBy ? usedByText(item_) : PathFormat::shortPath(info.path());
    // Elided at the left, so the end of a path, its nearest folders, stays readable.
    const QString folder = paint::elidedText(QFontMetricsF(folderFont()), under, Qt::ElideLeft, room);
    p.setFont(folderFont());
    p.setPen(item_.usedBy ? paint::tintedText(Theme::amber) : paint::secondaryText());
    p.drawText(QRectF(x, top + nameHeight + 1.5, room, folderHeight), Qt::AlignVCenter | Qt::AlignLeft, folder);
    p.restore();
}

} // namespace vuzavo
