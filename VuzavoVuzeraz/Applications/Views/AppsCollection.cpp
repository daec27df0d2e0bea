/*
 * Paints the applications as a grid of tiles or a column of rows, without a widget for each.
 * refresh takes the model's visible list and form into shown_, list_ and rowTops_, and the
 * geometry works from these: itemRect turns an index into a rectangle, indexAt turns a point back
 * into an index, and painting, clicks, tooltips and key stops build on them. rowParts settles the
 * contents of a row for measuring, painting and tooltips alike, so the three agree. refresh must
 * therefore run before the rest, which the constructor sees to.
 */
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"

#include "VuzavoVuzeraz/Applications/AppFormat.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppBadges.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::uninstall::InstalledApp;

namespace {
constexpr double iconSide = 62;
constexpr double rowIcon = 30;
constexpr double markSide = 18;
QFont tileNameFont() { return paint::font(12, QFont::DemiBold); }
// The width a tile's name may take: the tile less its insets.
double tileNameRoom(const QRectF& tile) { return tile.width() - 16; }
QFont tileSizeFont() { return paint::font(10.5, QFont::Medium, paint::Design::monospaced); }
QFont rowNameFont() { return paint::font(12.5, QFont::DemiBold); }
QFont versionFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
QFont lastUsedFont() { return paint::font(10.5, QFont::Normal); }
QFont rowSizeFont() { return paint::font(11.5, QFont::Medium, paint::Design::monospaced); }
} // namespace

// The first refresh fills shown_, which the other methods dereference without a null check; the
// model has to hand out a list even when there is nothing in it.
AppsCollection::AppsCollection(AppsModel& model, QWidget* parent)
    : PaintedList(parent), model_(model),
      spinner_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, viewport())) {
    takeKeyStops();
    connect(&model_, &AppsModel::changed, this, &AppsCollection::refresh);
    refresh();
}

AppsCollection::Shows AppsCollection::shows() const {
    // Applications at hand win over the loading state, so a reload keeps the list on screen
    // instead of swapping it for the spinner.
    if (!shown_->empty()) return Shows::apps;
    return model_.isLoading() ? Shows::progress : Shows::empty;
}

// The larger padding gives the last items room to scroll up from under the batch bar, which
// ApplicationsView shows over this list while something is checked.
double AppsCollection::bottomPadding() const { return model_.checked().empty() ? 24 : 96; }

// The sum follows paintTile from top to bottom: inset, icon, name, size, badges and the gaps
// between them. tileBadges repeats it down to the badges, so a changed gap has to change in all
// three places.
double AppsCollection::tileHeight() {
    return 16 + iconSide + 6 + paint::lineHeight(tileNameFont()) + 6 + paint::lineHeight(tileSizeFont()) + 6 +
           Badge::fixedHeight + 10;
}

int AppsCollection::columns() const {
    const double room = viewport()->width() - 2 * sidePadding;
    // One spacing is added to the room because n tiles need only n - 1 gaps. If minTile were 150
    // and gridSpacing 10, a room of 500 would give 510 / 160 = 3.19, so 3 columns. A room too
    // narrow for one tile still gets one column.
    return std::max(1, int(std::floor((room + gridSpacing) / (minTile + gridSpacing))));
}

double AppsCollection::tileWidth() const {
    const double room = viewport()->width() - 2 * sidePadding;
    const int count = columns();
    // The tiles share what the gaps leave: 3 columns in a room of 500 with gaps of 10 are 480 / 3
    // = 160 wide each. The cap at maxTile can leave room over, which itemRect splits between both
    // sides.
    return std::clamp((room - gridSpacing * (count - 1)) / count, 0.0, maxTile);
}

// The rectangle is in viewport coordinates, with the scroll position already taken off. An index
// past the end gives an empty rectangle in list form only; in grid form the caller has to check
// it.
QRectF AppsCollection::itemRect(std::size_t index) const {
    const double scroll = verticalScrollBar()->value();
    if (list_) {
        if (index + 1 >= rowTops_.size()) return {};
        // A row's height is the distance to the next top less the spacing. With rowTops_ {0, 52,
        // 120} and a spacing of 8, row 0 is 44 high and row 1 is 60.
        return {sidePadding, topPadding + rowTops_[index] - scroll, viewport()->width() - 2 * sidePadding,
                rowTops_[index + 1] - rowTops_[index] - rowSpacing};
    }
    const int count = columns();
    const double w = tileWidth();
    const double gridWidth = count * w + gridSpacing * (count - 1);
    const double left = sidePadding + std::max(0.0, (viewport()->width() - 2 * sidePadding - gridWidth) / 2);
    // With 3 columns, index 7 falls in row 2, column 1, both counted from zero.
    const auto row = double(index / std::size_t(count));
    const auto column = double(index % std::size_t(count));
    return {left + column * (w + gridSpacing), topPadding + row * (tileHeight() + gridSpacing) - scroll, w,
            tileHeight()};
}

// paintTile and paintRow work out the same place for the mark themselves, so the three have to
// move together or clicks miss the picture.
QRectF AppsCollection::markRect(std::size_t index) const {
    const QRectF item = itemRect(index);
    if (list_) return {item.left() + 12, item.center().y() - markSide / 2, markSide, markSide};
    return {item.left() + 8, item.top() + 8, markSide, markSide};
}

double AppsCollection::contentHeight() const {
    if (shown_->empty()) return 0;
    double items = 0;
    if (list_) {
        // The last entry of rowTops_ is the end of the list including one trailing gap, which is
        // taken off here as in the grid below.
        items = rowTops_.back() - rowSpacing;
    } else {
        // Rounds up so that a part-filled last row counts: 10 items in 4 columns give (10 + 3) / 4
        // = 3 rows.
        const auto rows = (shown_->size() + std::size_t(columns()) - 1) / std::size_t(columns());
        items = double(rows) * (tileHeight() + gridSpacing) - gridSpacing;
    }
    return topPadding + items + bottomPadding();
}

void AppsCollection::refresh() {
    // The rows are laid out again only when the list, its form or the room changed: most of the
    // model's changes (a search's result, a check) leave a long list as it was.
    auto shown = model_.visibleList();
    const bool list = model_.isList();
    const double width = viewport()->width() - 2 * sidePadding;
    // The width counts because names wrap to it and so set the row heights. It is the same width
    // itemRect gives a row, so a name wraps alike when measured and when painted.
    if (shown != shown_ || list != list_ || width != laidOutWidth_) {
        shown_ = std::move(shown);
        list_ = list;
        laidOutWidth_ = width;
        rowTops_.clear();
        if (list_) {
            rowTops_.reserve(shown_->size() + 1);
            double top = 0;
            for (const InstalledApp& app : *shown_) {
                rowTops_.push_back(top);
                top += rowHeightFor(app, width) + rowSpacing;
            }
            // One more top than there are rows closes the last row; itemRect, contentHeight and
            // indexAt rely on it.
            rowTops_.push_back(top);
        }
    }
    spinner_->setVisible(shows() == Shows::progress);
    spinner_->move((viewport()->width() - spinner_->width()) / 2, (viewport()->height() - spinner_->height()) / 2);
    setContentHeight(contentHeight());
    viewport()->update();
}

void AppsCollection::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

// Returns -1 for the padding, the gaps between items and the space past the last one. The negative
// checks come before the casts, since converting a negative double to an unsigned type is
// undefined.
int AppsCollection::indexAt(QPointF point) const {
    if (shown_->empty()) return -1;
    const double y = point.y() + verticalScrollBar()->value() - topPadding;
    if (y < 0) return -1;
    std::size_t index = 0;
    if (list_) {
        // Finds the last top at or above y. With tops {0, 52, 120}, y = 51 gives row 0 and y = 52
        // gives row 1, while y = 130 gives 2, which is past the two rows and is refused below.
        index = std::size_t(std::upper_bound(rowTops_.begin(), rowTops_.end(), y) - rowTops_.begin()) - 1;
    } else {
        // Each grid cell is taken with the gap to its right and below it, so a point in a gap
        // still yields an index here and is turned down by the contains test at the end.
        const auto row = std::size_t(y / (tileHeight() + gridSpacing));
        const QRectF first = itemRect(0);
        const double x = point.x() - first.left();
        if (x < 0) return -1;
        const auto column = std::size_t(x / (tileWidth() + gridSpacing));
        if (column >= std::size_t(columns())) return -1;
        index = row * std::size_t(columns()) + column;
    }
    if (index >= shown_->size() || !itemRect(index).contains(point)) return -1;
    return int(index);
}

void AppsCollection::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = viewport()->rect();
    if (shows() == Shows::empty) {
        p.setFont(paint::font(13, QFont::Normal));
        p.setPen(paint::secondaryText());
        p.drawText(area, Qt::AlignCenter, text(QStringLiteral("detail.empty")));
        return;
    }
    // Nothing is painted while loading; the spinner is a child widget and draws itself.
    if (shown_->empty()) return;
    const int hovered = indexAt(hover());
    // The first item whose row reaches into view.
    const double scroll = std::max(0.0, verticalScrollBar()->value() - topPadding);
    std::size_t first = 0;
    if (list_) {
        first = std::size_t(std::max<std::ptrdiff_t>(
            0, std::upper_bound(rowTops_.begin(), rowTops_.end(), scroll) - rowTops_.begin() - 1));
    } else {
        // Skips whole rows above the view. Scrolled 500 past the first row's top, with 200 per row
        // and 4 columns, painting starts at row 2, item 8.
        first = std::size_t(scroll / (tileHeight() + gridSpacing)) * std::size_t(columns());
    }
    for (std::size_t i = first; i < shown_->size(); ++i) {
        const QRectF r = itemRect(i);
        // Tops never decrease with the index, so once an item starts below the view the rest do
        // too, and the cost of painting follows what is visible rather than the length of the
        // list.
        if (r.top() > area.bottom()) break;
        if (list_) {
            paintRow(p, r, (*shown_)[i], int(i) == hovered);
        } else {
            paintTile(p, r, (*shown_)[i], int(i) == hovered);
        }
    }
}

// The focused look takes precedence over the checked one: the gradient border replaces the
// brighter white border, and the mark alone then shows that the tile is checked.
void AppsCollection::paintTile(QPainter& p, const QRectF& r, const InstalledApp& app, bool hovering) {
    const bool focused = model_.focusedID() == app.url;
    const bool checked = model_.checked().count(app.url) > 0;
    const bool locked = isProtectedApp(app);
    if (focused) {
        paint::withShadow(p, r, paint::colour(Theme::cyan, 0.3), 10, {0, 0},
                          [&](QPainter& q) { cardGlass(q, r, 16, true); });
    } else {
        cardGlass(p, r, 16, hovering);
    }
    if (focused) {
        paint::strokeInside(p, r, 16, paint::gradient(Theme::spectrumDiagonal(), r), 1.4);
    } else {
        paint::strokeInside(p, r, 16, paint::white(checked ? 0.3 : 0.09), 1);
    }

    double y = r.top() + 16;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage& icon = tileIcon(model_.icon(app), locked, hovering, dpr);
    const QSizeF iconSize = QSizeF(icon.size()) / dpr;
    // The picture is larger than the icon, as it holds the shadow and, under the pointer, a bigger
    // icon. It is centred on the icon's band, so hovering grows it in place and the text below
    // does not move.
    p.drawImage(QPointF(r.center().x() - iconSize.width() / 2, y + iconSide / 2 - iconSize.height() / 2), icon);
    y += iconSide + 6;
    const double inner = tileNameRoom(r);
    const double nameHeight = paint::lineHeight(tileNameFont());
    const QString name =
        QFontMetricsF(tileNameFont()).elidedText(QString::fromStdString(app.name), Qt::ElideRight, inner);
    // A name in a taller face (Thai) reaches into the gaps around its band rather than be cut.
    const double shownHeight = paint::lineHeight(name, tileNameFont());
    p.setFont(tileNameFont());
    p.setPen(paint::white(0.94));
    // With a band of 15 and a face of 21 the text starts 3 points above the band and ends 3 below
    // it. y still advances by the band alone, so the size and badges line up across tiles.
    p.drawText(QRectF(r.left() + 8, y + (nameHeight - shownHeight) / 2, inner, shownHeight), Qt::AlignCenter, name);
    y += nameHeight + 6;
    const double sizeHeight = paint::lineHeight(tileSizeFont());
    p.setFont(tileSizeFont());
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(r.left() + 8, y, inner, sizeHeight), Qt::AlignCenter, AppFormat::size(app.sizeOnDisk));
    // The badges fit the tile: a narrow one shows fewer or shorter badges rather than cross its edge.
    AppBadges::paint(p, tileBadges(r, app).topLeft(), app, inner);

    // A protected application gets no mark on its tile, in keeping with mousePressEvent, which
    // treats a click there as one on the tile itself.
    if (!locked) {
        p.save();
        p.setOpacity(checked || hovering ? 1.0 : 0.45);
        SelectionMark::paintMark(p, QRectF(r.left() + 8, r.top() + 8, markSide, markSide),
                                 checked ? SelectionState::all : SelectionState::none, true);
        p.restore();
    }
}

QRectF AppsCollection::tileBadges(const QRectF& tile, const InstalledApp& app) {
    // Below the icon, the name and the size, centred in the tile's inner width.
    const double top = tile.top() + 16 + iconSide + 6 + paint::lineHeight(tileNameFont()) + 6 +
                       paint::lineHeight(tileSizeFont()) + 6;
    const double inner = tile.width() - 16;
    const double w = AppBadges::width(app, inner);
    return {tile.center().x() - w / 2, top, w, Badge::fixedHeight};
}

// Answers for tiles only and is empty in list form, where rowParts gives the place of the badges.
QRectF AppsCollection::badgesRect(std::size_t index) const {
    if (list_ || index >= shown_->size()) return {};
    return tileBadges(itemRect(index), (*shown_)[index]);
}

// Renders the icon with its shadow once for each look and then reuses the picture, which spares
// painting the shadow again on each repaint. The reference points into tileIcons_, so use it
// before the next call, which may insert.
const QImage& AppsCollection::tileIcon(const std::optional<std::string>& file, bool grey, bool hovering, double dpr) {
    // All that changes the pixels belongs in the key: file, grey, hovering and pixel ratio.
    // Anything new that alters the drawing has to join it, or a stale picture is shown.
    const QString key = QString::fromStdString(file.value_or(std::string())) + QLatin1Char('|') +
                        QString::number(grey) + QString::number(hovering) + QLatin1Char('|') + QString::number(dpr);
    auto found = tileIcons_.find(key);
    if (found != tileIcons_.end()) return *found;
    // The icon centred in a square with room for its shadow (radius 6, 3 points down).
    const double side = iconSide * (hovering ? 1.06 : 1.0);
    // The shadow's margin and its 3-point drop are added on both sides, which keeps the icon in
    // the exact middle as paintTile expects. If the margin were 12, a 62-point icon would need 62
    // + 30 = 92 points, or 184 pixels at a ratio of 2.
    const double room = side + 2 * (paint::margin(6) + 3);
    QImage image(QSize(int(std::ceil(room * dpr)), int(std::ceil(room * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image goes into the cache.
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        const QRectF icon((room - side) / 2, (room - side) / 2, side, side);
        paint::withShadow(q, icon, QColor::fromRgbF(0, 0, 0, 0.5), 6, {0, 3},
                          [&](QPainter& r) { AppIcon::paint(r, icon, file, grey ? 0.5 : 1.0); });
    }
    return *tileIcons_.insert(key, image);
}

// Decides what a row shows and where, in order of worth: the trailing size first, then the last
// use if the name leaves room, then the name, the badges and the version. Rectangles are in the
// coordinates of r. The heights it finds do not depend on the height of r, which lets rowHeightFor
// call it before the row's height is known.
AppsCollection::RowParts AppsCollection::rowParts(const QRectF& r, const InstalledApp& app) {
    RowParts parts;
    const double left = r.left() + 12 + markSide + 10 + rowIcon + 10;
    const double right = r.right() - 12;
    // Trailing: the size, never cut, in at least 76 points while the name still fits whole beside
    // it; the last use before it gives way whole when the name would be cut.
    parts.size = AppFormat::size(app.sizeOnDisk);
    const double sizeWidth = paint::textWidth(parts.size, rowSizeFont());
    parts.used = app.lastUsedDate ? AppFormat::lastUsed(*app.lastUsedDate) : QString();
    const double usedWidth = paint::textWidth(parts.used, lastUsedFont());
    const QString name = QString::fromStdString(app.name);
    const double nameWidth = paint::textWidth(name, rowNameFont());
    auto columnRight = [&](double sizeColumn, bool withUsed) {
        return right - sizeColumn - 10 - (withUsed ? usedWidth + 10 : 0) + 2; // 8 points before what follows
    };
    double sizeColumn = std::max(76.0, sizeWidth);
    // In a row 400 wide, left is 80 and right is 388. With a size of 60 and a last use of 50, the
    // name has 164 points beside both, 224 without the last use and 240 once the size column
    // shrinks from 76 to 60. So a name of 150 keeps everything, one of 200 loses the last use, and
    // one of 230 also narrows the size column.
    if (columnRight(sizeColumn, false) - left < nameWidth) sizeColumn = sizeWidth;
    if (!parts.used.isEmpty() && columnRight(sizeColumn, true) - left < nameWidth) parts.used.clear();
    parts.sizeRect = QRectF(right - sizeColumn, r.top(), sizeColumn, r.height());
    if (!parts.used.isEmpty()) parts.usedRect = QRectF(right - sizeColumn - 10 - usedWidth, r.top(), usedWidth, r.height());
    const double column = std::max(0.0, columnRight(sizeColumn, !parts.used.isEmpty()) - left);

    // The name whole, on a second line where one is too short; the badges follow it when they
    // fit beside its one line whole, else they lead the line below it, before the version.
    parts.nameLines = paint::wrapLines(name, rowNameFont(), column, maxNameLines);
    parts.name = parts.nameLines.join(QLatin1Char(' '));
    // Spaces are left out of the comparison because joining the lines puts one at each break, even
    // inside a word. Only characters that were dropped or replaced count as a cut.
    parts.nameCut = QString(parts.name).remove(QLatin1Char(' ')) != QString(name).remove(QLatin1Char(' '));
    double shownName = 0;
    for (const QString& line : parts.nameLines) shownName = std::max(shownName, paint::textWidth(line, rowNameFont()));
    const double badgesWhole = AppBadges::width(app);
    // In a column of 164, a name of 100 with badges of 60 needs 166 with the gap, so the badges
    // move to the second line. A wrapped name sends them there regardless.
    parts.badgesBelow = badgesWhole > 0 && (parts.nameLines.size() > 1 || shownName + 6 + badgesWhole > column);
    const QString version = app.version ? QString::fromStdString(*app.version) : QString();
    parts.badges = AppBadges::uncut(app, AppBadges::unlimited);
    if (parts.badgesBelow) {
        // The version keeps a readable least beside them: the badges fit what that leaves, whole
        // or as their symbols, and give way where they cannot.
        const QString least = version.left(paint::leastShown) + QChar(0x2026);
        const double versionLeast = version.isEmpty() ? 0
                                                      : std::min(paint::textWidth(version, versionFont()),
                                                                 paint::textWidth(least, versionFont()) + 1);
        // The 6 is the gap between badges and version. In a column of 164 with 30 kept for the
        // version, the badges get 128; without a version they get all of it.
        parts.badges = AppBadges::uncut(app, std::max(0.0, column - (versionLeast > 0 ? versionLeast + 6 : 0)));
    }
    const double badgesWidth = AppBadges::width(parts.badges);
    // Each line as tall as the faces it is drawn in (a Thai one is taller than a Latin one).
    double nameHeight = 0;
    for (const QString& line : parts.nameLines) nameHeight += paint::lineHeight(line, rowNameFont());
    // An empty name still takes one line, so the row keeps its shape.
    nameHeight = std::max(nameHeight, paint::lineHeight(rowNameFont()));
    const bool second = !version.isEmpty() || parts.badgesBelow;
    const double secondHeight =
        !second ? 0 : std::max(version.isEmpty() ? 0.0 : paint::lineHeight(versionFont()),
                               parts.badgesBelow ? double(Badge::fixedHeight) : 0.0);
    // Both lines are centred as one block: a name of 16 over a version of 12 makes 16 + 1.5 + 12 =
    // 29.5, so in a row centred at 22 it starts at 7.25.
    const double top = r.center().y() - (nameHeight + (second ? 1.5 + secondHeight : 0)) / 2;
    parts.nameRect = QRectF(left, top, shownName, nameHeight);
    const double secondTop = top + nameHeight + 1.5;
    if (parts.badgesBelow && !parts.badges.empty()) {
        parts.badgesRect = QRectF(left, secondTop + (secondHeight - Badge::fixedHeight) / 2, badgesWidth,
                                  Badge::fixedHeight);
    } else if (!parts.badgesBelow && badgesWhole > 0) {
        parts.badgesRect =
            QRectF(left + shownName + 6, top + (nameHeight - Badge::fixedHeight) / 2, badgesWhole, Badge::fixedHeight);
    }
    if (!version.isEmpty()) {
        // The version moves right only if badges really stand before it; when none of them fitted,
        // it starts at the left edge. Cutting it in the middle keeps both of its ends readable.
        const double versionLeft = parts.badgesBelow && badgesWidth > 0 ? left + badgesWidth + 6 : left;
        parts.version = paint::elide(version, versionFont(), std::max(0.0, left + column - versionLeft),
                                             Qt::ElideMiddle);
        if (!parts.version.isEmpty())
            parts.versionRect = QRectF(versionLeft, secondTop, paint::textWidth(parts.version, versionFont()),
                                       secondHeight);
    }
    return parts;
}

AppsCollection::RowParts AppsCollection::rowParts(std::size_t index) const {
    if (!list_ || index >= shown_->size()) return {};
    return rowParts(itemRect(index), (*shown_)[index]);
}

double AppsCollection::rowHeightFor(const InstalledApp& app, double width) {
    // Taller by what the name takes beyond one line of the interface's face.
    const double nameHeight = rowParts(QRectF(0, 0, width, rowHeight), app).nameRect.height();
    // Only extra name height is added: with lines of 16, a two-line name makes the row 16 taller.
    // The second line with badges or version adds nothing, so rowHeight itself has to hold it.
    return rowHeight + std::max(0.0, nameHeight - paint::lineHeight(rowNameFont()));
}

// A tooltip appears only where the painted name is incomplete. Rows ask rowParts, since their
// names may wrap; tiles compare the full width with the one line they have.
QString AppsCollection::toolTipAt(QPointF point) const {
    const int index = indexAt(point);
    if (index < 0) return {};
    const InstalledApp& app = (*shown_)[std::size_t(index)];
    const QString name = QString::fromStdString(app.name);
    if (list_) return rowParts(std::size_t(index)).nameCut ? name : QString();
    return paint::textWidth(name, tileNameFont()) > tileNameRoom(itemRect(std::size_t(index))) ? name : QString();
}

void AppsCollection::paintRow(QPainter& p, const QRectF& r, const InstalledApp& app, bool hovering) {
    const bool focused = model_.focusedID() == app.url;
    const bool checked = model_.checked().count(app.url) > 0;
    const bool locked = isProtectedApp(app);
    cardGlass(p, r, 13, focused || hovering);
    if (focused) {
        paint::strokeInside(p, r, 13, paint::gradient(Theme::spectrumDiagonal(), r), 1.4);
    } else {
        paint::strokeInside(p, r, 13, paint::white(0.09), 1);
    }
    const double cy = r.center().y();
    double x = r.left() + 12;
    // Unlike a tile, a row draws the mark for a protected application too, with the last argument
    // false.
    SelectionMark::paintMark(p, QRectF(x, cy - markSide / 2, markSide, markSide),
                             checked ? SelectionState::all : SelectionState::none, !locked);
    x += markSide + 10;
    const QRectF icon(x, cy - rowIcon / 2, rowIcon, rowIcon);
    AppIcon::paint(p, icon, model_.icon(app), locked ? 0.5 : 1.0);

    const RowParts parts = rowParts(r, app);
    p.setFont(rowSizeFont());
    p.setPen(paint::white(0.9));
    p.drawText(parts.sizeRect, Qt::AlignVCenter | Qt::AlignRight, parts.size);
    if (!parts.used.isEmpty()) {
        p.setFont(lastUsedFont());
        p.setPen(paint::secondaryText());
        p.drawText(parts.usedRect.adjusted(0, 0, 1, 0), Qt::AlignVCenter | Qt::AlignRight, parts.used);
    }
    p.setFont(rowNameFont());
    p.setPen(paint::white(0.94));
    double lineTop = parts.nameRect.top();
    for (const QString& nameLine : parts.nameLines) {
        const double line = paint::lineHeight(nameLine, rowNameFont());
        // The extra point of width leaves slack for rounding between the measured and the drawn
        // text.
        p.drawText(QRectF(parts.nameRect.left(), lineTop, parts.nameRect.width() + 1, line),
                   Qt::AlignVCenter | Qt::AlignLeft, nameLine);
        lineTop += line;
    }
    if (!parts.badgesRect.isEmpty()) AppBadges::paint(p, parts.badgesRect.topLeft(), parts.badges);
    if (!parts.version.isEmpty()) {
        p.setFont(versionFont());
        p.setPen(paint::secondaryText());
        p.drawText(parts.versionRect.adjusted(0, 0, 1, 0), Qt::AlignVCenter | Qt::AlignLeft, parts.version);
    }
}

// The rectangles are given in content coordinates, so the scroll that itemRect took off is added
// back: an item at -40 in a view scrolled by 300 is at 260. The index must be valid.
PaintedList::KeyStop AppsCollection::keyStop(std::size_t index) const {
    const double scroll = verticalScrollBar()->value();
    const QRectF item = itemRect(index).translated(0, scroll);
    const QRectF mark = markRect(index).translated(0, scroll);
    // A protected application has no mark to toggle.
    std::optional<QPointF> toggle;
    if (!isProtectedApp((*shown_)[index])) toggle = mark.center();
    return {item, item.center(), StopKind::row, toggle};
}

void AppsCollection::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->position());
    if (index < 0) return;
    // A copy, not a reference: the calls below can make the model emit changed, and refresh may
    // then replace shown_ while the application is still in use.
    const InstalledApp app = (*shown_)[std::size_t(index)];
    // The mark's button is its picture padded by 8 points on a tile, the picture in a row.
    const QRectF mark = markRect(std::size_t(index));
    const QRectF button = list_ ? mark : mark.adjusted(-8, -8, 8, 8);
    // A press on the mark of a protected row ends here and does nothing, while the same corner of
    // a protected tile falls through and focuses the application.
    if (button.contains(event->position()) && (list_ || !isProtectedApp(app))) {
        // Protected applications have no mark on a tile and a disabled one in a row.
        if (!isProtectedApp(app)) model_.toggleChecked(app);
        return;
    }
    model_.focus(app);
}

} // namespace vuzavo
