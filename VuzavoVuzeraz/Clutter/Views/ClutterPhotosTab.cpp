/*
 * Shows groups of similar photos as a scrolling grid of painted cards, under a chip that takes the
 * Photos library in or out. The cards are not widgets: painting, clicks, tooltips and key stops
 * work out the same rectangles from a group's index, so a change to the layout has to reach all of
 * them. Groups and selection live in the model; clicks and keys call the model, and its change
 * signal leads back to a refresh of the chip and the grid. The grid must be measured again
 * whenever the groups or the width change, because columns, rows and content height follow from
 * both.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterPhotosTab.h"

#include "VuzavoVuzeraz/Clutter/Views/ClutterEmpty.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPicture.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double gridSide = 24;
constexpr double gridTop = 10;
constexpr double gridBottom = 24;
constexpr double inset = 11;

QFont suggestFont() { return paint::font(12, QFont::Medium); }

// Adds up the button from left to right: padding, glyph, gap, text, padding. The painting uses the
// same steps, so a changed figure here must change there too.
double suggestWidth() {
    return 12 + paint::symbolBox(11) + 6 +
           paint::textWidth(text(QStringLiteral("clutter.selectSuggested")), suggestFont()) + 12;
}

// A card's parts, placed in its rectangle: a shown photo (of `shown`) and the compare glyph's
// square (at the row's end, beside "Select Suggested").
QRectF photoIn(const QRectF& card, std::size_t shown, std::size_t photo) {
    // The shown photos share the content width with gaps of 4. A card 320 wide has 298 inside, so
    // three photos get (298 - 8) / 3, about 96.7 each, and the second starts about 100.7 in. At
    // least one photo must be shown, or the width divides by zero.
    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    const double thumbWidth = (content.width() - 4.0 * double(shown - 1)) / double(shown);
    return {content.left() + double(photo) * (thumbWidth + 4), content.top(), thumbWidth, 92};
}

// The glyph ends at the content's right edge, and the 26-point square is centred on it, so the
// square is as tall as the suggest button and on the same line.
QRectF compareIn(const QRectF& card) {
    const double glyph = paint::symbolBox(11);
    const QPointF centre(card.right() - inset - glyph / 2, card.bottom() - inset - 13);
    return {centre.x() - 13, centre.y() - 13, 26, 26};
}

// A symbol on a filled circle in a corner of a picture.
void cornerDisc(QPainter& painter, const QRectF& disc, const QString& symbol, RGB fill) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::colour(fill));
    painter.drawEllipse(disc);
    drawSymbol(painter, disc.adjusted(4.5, 4.5, -4.5, -4.5), symbol, paint::colour(Theme::night), SymbolWeight::bold);
}

} // namespace

QString clutterBestReasonKey(BestShotReason reason) {
    switch (reason) {
    case BestShotReason::original:
        return QStringLiteral("clutter.bestOriginal");
    case BestShotReason::sharpest:
        return QStringLiteral("clutter.bestSharpest");
    case BestShotReason::highestResolution:
        return QStringLiteral("clutter.bestResolution");
    case BestShotReason::largestFile:
        return QStringLiteral("clutter.bestLargest");
    case BestShotReason::bestOverall:
        return QStringLiteral("clutter.bestOverall");
    case BestShotReason::takenFirst:
        return QStringLiteral("clutter.bestTakenFirst");
    case BestShotReason::createdFirst:
        return QStringLiteral("clutter.bestCreatedFirst");
    }
    // Reached only by a value outside the enumeration. Leaving the switch without a default lets
    // the compiler warn when a new reason has no case.
    return QStringLiteral("clutter.bestOverall");
}

// The best-shot title comes first and the reasons follow in the group's order; with no reasons the
// title stands alone, without a dot.
QString clutterBestReasons(const SimilarPhotoGroup& group) {
    QStringList parts{text(QStringLiteral("clutter.bestShot"))};
    for (auto reason : group.bestReasons) parts << text(clutterBestReasonKey(reason));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// MARK: Marks

void ClutterPhotoMarks::paint(QPainter& painter, const QRectF& rect, const ClutterModel& model,
                              const SimilarPhoto& photo, bool isBest, double corner, bool compact) {
    // The selection is asked by path key, not by the photo's own string.
    const std::string key = clutterPathKey(photo.url);
    const bool selected = model.selection().isSelected(key);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = paint::roundedRect(rect, corner);
    // Intersecting keeps the caller's clip in force, and the restore at the end stops this
    // picture's rounded clip from cutting off what is drawn next.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (selected) painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.45f));
    // The best photo keeps its coloured ring even when selected; selection then shows through the
    // darkening and the check mark. Star, check and lock each have their own corner, so one
    // picture can carry all three.
    if (isBest) {
        paint::strokeInside(painter, rect, corner, paint::gradient(Theme::spectrumDiagonal(), rect), 1.6);
    } else {
        paint::strokeInside(painter, rect, corner, paint::white(selected ? 0.4 : 0.12), 1);
    }
    if (isBest)
        cornerDisc(painter, QRectF(rect.left() + 5, rect.top() + 5, 18, 18), QStringLiteral("star.fill"), Theme::mint);
    if (selected)
        SelectionMark::paintMark(painter, QRectF(rect.right() - 5 - 18, rect.top() + 5, 18, 18), SelectionState::all,
                                 true);
    if (photo.isInPhotosLibrary) {
        if (compact) {
            cornerDisc(painter, QRectF(rect.left() + 5, rect.bottom() - 5 - 18, 18, 18), QStringLiteral("lock.fill"),
                       Theme::amber);
        } else {
            const QString title = text(QStringLiteral("clutter.photosLibrary"));
            const QString symbol = QStringLiteral("lock.fill");
            const double width = Badge::widthFor(title, symbol);
            // The dark backing is 4 wider on each side and 2 taller above and below than the
            // badge; the adjustment further down takes that off again, which gives the badge
            // exactly its own size.
            const QRectF badge(rect.left() + 5, rect.bottom() - 5 - Badge::fixedHeight - 4, width + 8,
                               Badge::fixedHeight + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(paint::colour(Theme::night, 0.85));
            painter.drawPath(paint::capsule(badge));
            Badge::paint(painter, badge.adjusted(4, 2, -4, -2), title, paint::colour(Theme::amber), symbol);
        }
    }
    painter.restore();
}

// MARK: Grid

ClutterPhotoGrid::ClutterPhotoGrid(ClutterModel& model, QWidget* parent) : PaintedList(parent), model_(model) {
    viewport()->setCursor(Qt::PointingHandCursor);
    takeKeyStops();
    refresh();
}

// The static empty list gives callers a valid reference while the model has no groups to offer.
const std::vector<SimilarPhotoGroup>& ClutterPhotoGrid::groups() const {
    static const std::vector<SimilarPhotoGroup> none;
    return model_.photoGroups() ? *model_.photoGroups() : none;
}

// A row of n columns needs n minimum widths and n - 1 gaps, so one gap is added to the width
// before dividing. With a minimum of 200, a gap of 10 and a width of 640, 650 / 210 gives 3. The
// floor of one column also keeps the divisions by this count valid in a very narrow view.
int ClutterPhotoGrid::columns(double width) {
    return std::max(1, static_cast<int>(std::floor((width + spacing) / (minColumn + spacing))));
}

// Columns share what the gaps leave, up to the maximum. The lower bound catches a view narrower
// than its margins, where the width would be negative.
double ClutterPhotoGrid::columnWidth(double width) {
    const int n = columns(width);
    return std::clamp((width - spacing * (n - 1)) / n, 0.0, maxColumn);
}

std::size_t ClutterPhotoGrid::shownCount(const SimilarPhotoGroup& group) {
    return std::min<std::size_t>(group.photos.size(), 3);
}

void ClutterPhotoGrid::refresh() {
    const double width = viewport()->width() - 2 * gridSide;
    const auto count = groups().size();
    // Rounds up, so a part-filled last row counts: 7 groups in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const auto rows = (count + std::size_t(columns(width)) - 1) / std::size_t(columns(width));
    // No groups is a case of its own because the row count is unsigned, and 0 - 1 would wrap to a
    // huge height.
    setContentHeight(count == 0 ? 0 : gridTop + rows * cardHeight + (rows - 1) * spacing + gridBottom);
    findStopAgain();
    viewport()->update();
}

// Gives the card in viewport coordinates, with the scroll offset already taken off. Cards fill row
// by row: in 3 columns, index 4 is row 1, column 1. When the columns have reached their maximum
// width, the space left over is split evenly to centre the grid.
QRectF ClutterPhotoGrid::cardRect(std::size_t index) const {
    const double width = viewport()->width() - 2 * gridSide;
    const int n = columns(width);
    const double column = columnWidth(width);
    const double used = n * column + (n - 1) * spacing;
    const double left = gridSide + (width - used) / 2;
    const auto row = index / std::size_t(n);
    const auto col = index % std::size_t(n);
    return {left + col * (column + spacing), gridTop + row * (cardHeight + spacing) - verticalScrollBar()->value(),
            column, cardHeight};
}

// Has to match the button drawn in paintCard, since clicks and key stops go by this rectangle.
QRectF ClutterPhotoGrid::suggestRect(std::size_t index) const {
    const QRectF card = cardRect(index);
    return {card.left() + inset, card.bottom() - inset - 26, suggestWidth(), 26};
}

QRectF ClutterPhotoGrid::photoRect(std::size_t index, std::size_t photo) const {
    return photoIn(cardRect(index), shownCount(groups()[index]), photo);
}

QRectF ClutterPhotoGrid::compareRect(std::size_t index) const { return compareIn(cardRect(index)); }

// Tests the rounded shape, so the gaps and the cut corners belong to no card and give -1.
int ClutterPhotoGrid::cardAt(QPointF point) const {
    for (std::size_t i = 0; i < groups().size(); ++i) {
        if (paint::roundedRect(cardRect(i), 15).contains(point)) return int(i);
    }
    return -1;
}

// A new width can change the number of columns, and with it the content height.
void ClutterPhotoGrid::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

void ClutterPhotoGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    painted_ = 0;
    const QRectF view = QRectF(viewport()->rect());
    const auto& all = groups();
    // Nothing found: the empty seal, in the list that stays a stop with its ring.
    if (all.empty()) ClutterEmpty::paint(p, view, QStringLiteral("clutter.nothing"));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QRectF card = cardRect(i);
        // Cards run downwards in index order: those above the view are skipped, and the first one
        // below it ends the loop, as none after it can be in view.
        if (card.bottom() < view.top()) continue;
        if (card.top() > view.bottom()) break;
        paintCard(p, all[i], card, card.contains(hover()));
        ++painted_;
    }
}

void ClutterPhotoGrid::paintCard(QPainter& p, const SimilarPhotoGroup& group, const QRectF& card, bool hovering) {
    // The state covers the whole group, not just the photos shown, so a card also lights up for a
    // selected photo that has no thumbnail.
    std::vector<std::string> urls;
    for (const auto& photo : group.photos) urls.push_back(photo.url);
    const SelectionState state = model_.selection().state(urls);
    cardGlass(p, card, 15, state != SelectionState::none || hovering);
    if (hovering) {
        paint::strokeInside(p, card, 15, paint::gradient(Theme::spectrumLine(), card, 0.7), 1);
    } else {
        paint::strokeInside(p, card, 15, paint::white(0.09), 1);
    }
    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    // Thumbnails.
    const std::size_t shown = shownCount(group);
    for (std::size_t i = 0; i < shown; ++i) {
        const SimilarPhoto& photo = group.photos[i];
        const QRectF picture = photoIn(card, shown, i);
        ClutterPicture::paint(p, picture, 9, QString::fromStdString(photo.url), 160, false, true, viewport());
        ClutterPhotoMarks::paint(p, picture, model_, photo, photo.url == group.best, 9, true);
        const std::size_t extra = group.photos.size() - shown;
        // The last thumbnail carries the number of photos left out: 5 photos show 3 and a "+2". It
        // is drawn after the marks, so it lies on top of their shading.
        if (i + 1 == shown && extra > 0) {
            const QFont font = paint::font(11, QFont::Bold, paint::Design::rounded);
            const QString more = QStringLiteral("+") + QString::number(extra);
            const double w = paint::textWidth(more, font) + 12;
            const QRectF capsule(picture.right() - 5 - w, picture.bottom() - 5 - 18, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(paint::colour(Theme::night, 0.85));
            p.drawPath(paint::capsule(capsule));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(capsule, Qt::AlignCenter, more);
        }
    }
    // From here y walks down the card line by line; 92 is the thumbnail height set in photoIn.
    double y = content.top() + 92 + 9;
    // Count and bytes.
    const QFont countFont = paint::font(12.5, QFont::DemiBold);
    const QFont bytesFont = paint::font(12, QFont::Medium, paint::Design::monospaced);
    const QString bytes = ByteFormat::string(ClutterModel::reclaimable(group));
    // The bytes are measured first, and the photo count gets the width that remains, so the two
    // texts cannot overlap.
    const double bytesWidth = paint::textWidth(bytes, bytesFont) + 2;
    p.setFont(bytesFont);
    p.setPen(paint::colour(Theme::cyan, 0.95));
    p.drawText(QRectF(content.right() - bytesWidth, y, bytesWidth, 16), Qt::AlignRight | Qt::AlignVCenter, bytes);
    p.setFont(countFont);
    p.setPen(paint::white(0.94));
    p.drawText(QRectF(content.left(), y, content.width() - bytesWidth - 6, 16), Qt::AlignLeft | Qt::AlignVCenter,
               countText(QStringLiteral("clutter.photoCount"), qint64(group.photos.size())));
    y += 16 + 9;
    // Reasons.
    const double star = paint::symbolBox(8.5);
    drawSymbol(p, QRectF(content.left(), y + (14 - star) / 2, star, star), QStringLiteral("star.fill"),
               paint::colour(Theme::mint), SymbolWeight::bold);
    // Fitting may settle on another font or text than it was given, so both are taken from its
    // result.
    const auto reasons =
        paint::fit(clutterBestReasons(group), paint::font(11, QFont::Normal), content.width() - star - 5, 0.8);
    p.setFont(reasons.font);
    p.setPen(paint::white(0.6));
    p.drawText(QRectF(content.left() + star + 5, y, content.width() - star - 5, 14), Qt::AlignLeft | Qt::AlignVCenter,
               reasons.text);
    // Actions.
    const QRectF suggest(content.left(), content.bottom() - 26, suggestWidth(), 26);
    // Without suggestions the button keeps its place but is dimmed and ignores the pointer: its
    // fill is 0.07 * 0.4 = 0.028, against 0.12 when enabled and hovered.
    const bool enabled = !group.suggestedRemovals.empty();
    const double opacity = enabled ? 1.0 : 0.4;
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white((enabled && suggest.contains(hover()) ? 0.12 : 0.07) * opacity));
    p.drawPath(paint::capsule(suggest));
    const double glyph = paint::symbolBox(11);
    drawSymbol(p, QRectF(suggest.left() + 12, suggest.center().y() - glyph / 2, glyph, glyph),
               QStringLiteral("wand.and.stars"), paint::white(0.85 * opacity), SymbolWeight::medium);
    p.setFont(suggestFont());
    p.setPen(paint::white(0.85 * opacity));
    p.drawText(suggest.adjusted(12 + glyph + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               text(QStringLiteral("clutter.selectSuggested")));
    const double compare = paint::symbolBox(11);
    const QPointF centre = compareIn(card).center();
    drawSymbol(p, QRectF(centre.x() - compare / 2, centre.y() - compare / 2, compare, compare),
               QStringLiteral("rectangle.split.2x1.fill"), paint::white(hovering ? 0.9 : 0.4), SymbolWeight::semibold);
}

// The suggest button is tested before the card around it. With nothing to suggest, a click there
// is still used up, so it does not open the comparison; anywhere else on the card does, thumbnails
// included.
void ClutterPhotoGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = cardAt(event->position());
    if (index < 0) return;
    const SimilarPhotoGroup& group = groups()[std::size_t(index)];
    if (suggestRect(std::size_t(index)).contains(event->position())) {
        if (!group.suggestedRemovals.empty()) model_.setAll(group.suggestedRemovals, true);
        return;
    }
    // The pointer leads into the model's own list of groups, not to a copy.
    model_.compare(&group);
}

// The card's ring, its compare glyph and the suggest button all depend on where the pointer is, so
// each move repaints.
void ClutterPhotoGrid::mouseMoveEvent(QMouseEvent* event) {
    PaintedList::mouseMoveEvent(event);
    viewport()->update();
}

QString ClutterPhotoGrid::toolTipAt(QPointF point) const {
    const int index = cardAt(point);
    if (index < 0) return {};
    // The lock of a Photos-library photo says why it stays.
    const auto& group = groups()[std::size_t(index)];
    const QRectF card = cardRect(std::size_t(index));
    const std::size_t shown = shownCount(group);
    for (std::size_t i = 0; i < shown; ++i) {
        const QRectF picture = photoIn(card, shown, i);
        // The same 18-point square as the compact lock disc in ClutterPhotoMarks; move the two
        // together.
        const QRectF lock(picture.left() + 5, picture.bottom() - 5 - 18, 18, 18);
        if (group.photos[i].isInPhotosLibrary && lock.contains(point))
            return text(QStringLiteral("clutter.photosLibrary"));
    }
    return text(QStringLiteral("clutter.compare"));
}

// MARK: Keys

std::size_t ClutterPhotoGrid::stopsOf(const SimilarPhotoGroup& group) {
    return shownCount(group) + (group.suggestedRemovals.empty() ? 0 : 1) + 1;
}

std::size_t ClutterPhotoGrid::keyStopCount() const {
    std::size_t count = 0;
    for (const auto& group : groups()) count += stopsOf(group);
    return count;
}

// Takes each card's stops off the index until the rest falls inside a card. With cards of 5 and 4
// stops, index 6 leaves 1, the second photo of the second card. An index past the end gives a
// default stop.
ClutterPhotoGrid::CardStop ClutterPhotoGrid::cardStop(std::size_t index) const {
    const auto& all = groups();
    for (std::size_t card = 0; card < all.size(); ++card) {
        const std::size_t stops = stopsOf(all[card]);
        if (index >= stops) {
            index -= stops;
            continue;
        }
        const std::size_t shown = shownCount(all[card]);
        if (index < shown) return {card, Part::photo, index};
        if (index == shown && !all[card].suggestedRemovals.empty()) return {card, Part::suggest, 0};
        return {card, Part::compare, 0};
    }
    return {};
}

PaintedList::KeyStop ClutterPhotoGrid::keyStop(std::size_t index) const {
    const CardStop at = cardStop(index);
    // The rectangle helpers answer in viewport coordinates; adding the scroll offset back gives
    // places in the content that hold wherever the list is scrolled.
    const QPointF scroll(0, verticalScrollBar()->value());
    switch (at.part) {
    case Part::photo: {
        const QRectF rect = photoRect(at.card, at.photo).translated(scroll);
        // A Photos-library photo can never be chosen: it takes no Space.
        const bool choosable = !groups()[at.card].photos[at.photo].isInPhotosLibrary;
        return {rect, rect.center(), StopKind::row, choosable ? std::optional(rect.center()) : std::nullopt};
    }
    case Part::suggest: {
        const QRectF rect = suggestRect(at.card).translated(scroll);
        return {rect, rect.center()};
    }
    case Part::compare: {
        const QRectF rect = compareRect(at.card).translated(scroll);
        return {rect, rect.center()};
    }
    }
    return {};
}

// Names a stop by its group's best photo and its part, not by its index, so the label stays the
// same when groups before it come or go.
QString ClutterPhotoGrid::keyStopLabel(std::size_t index) const {
    const CardStop at = cardStop(index);
    if (at.card >= groups().size()) return {};
    const QString part = at.part == Part::photo     ? QStringLiteral("photo %1").arg(at.photo)
                         : at.part == Part::suggest ? QStringLiteral("suggest")
                                                    : QStringLiteral("compare");
    return QString::fromStdString(groups()[at.card].best) + QLatin1Char('|') + part;
}

void ClutterPhotoGrid::pressStop(std::size_t index, StopKey key) {
    const CardStop at = cardStop(index);
    if (key == StopKey::space && at.part == Part::photo) {
        // Space checks the photo itself; a click on it opens the comparison, as Return does.
        const SimilarPhoto& photo = groups()[at.card].photos[at.photo];
        // Space on a Photos-library photo changes nothing, and the return below keeps it from
        // reaching the base class, which handles the other keys and stops.
        if (!photo.isInPhotosLibrary) model_.toggleURL(photo.url);
        viewport()->update();
        return;
    }
    PaintedList::pressStop(index, key);
}

// MARK: Tab

ClutterPhotosTab::ClutterPhotosTab(ClutterModel& model, QWidget* parent)
    : QWidget(parent), model_(model), chips_(new ChipRow),
      chip_(new Chip(text(QStringLiteral("clutter.photosLibrary")))), grid_(new ClutterPhotoGrid(model)) {
    chips_->add(chip_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* chipBox = new QWidget;
    auto* chipLayout = new QVBoxLayout(chipBox);
    chipLayout->setContentsMargins(24, 12, 24, 0);
    chipLayout->addWidget(chips_);
    // Comes before the setVisible call below: showing a widget that has no parent yet would open
    // it as a window of its own.
    column->addWidget(chipBox);
    column->addWidget(grid_, 1);
    // A Photos library is a macOS one: with the Linux places there is none to take in.
    chipBox->setVisible(!Sandbox::usesLivePlaces());
    // The click changes only the model; the chip's look follows in refresh, so it shows the
    // model's setting and not the click.
    connect(chip_, &QAbstractButton::clicked, this,
            [this] { model_.setPhotosLibrary(!model_.includesPhotosLibrary()); });
    connect(&model_, &ClutterModel::changed, this, &ClutterPhotosTab::refresh);
    // Sets the chip's first look, which would otherwise wait for the model's next change.
    refresh();
}

// No groups yet and an empty list of groups count the same.
bool ClutterPhotosTab::showsEmpty() const { return !model_.photoGroups() || model_.photoGroups()->empty(); }

void ClutterPhotosTab::refresh() {
    const bool on = model_.includesPhotosLibrary();
    chip_->setSymbol(on ? QStringLiteral("checkmark") : QStringLiteral("lock.fill"));
    chip_->setSelected(on);
    grid_->refresh();
    update();
}

} // namespace vuzavo
