/*
 * Paints the lists of the performance screens (task cards, launch rows, top consumers and the
 * health grid) and turns clicks and key stops into calls on the model. Nothing in them is a child
 * widget except the spinners: the functions that give rectangles place everything, and painting,
 * hit tests, tooltips and key stops use the same ones. refresh() first lets follow() take over the
 * model's state, then sets the content height and repaints. Those rectangles are in viewport
 * coordinates with the scroll offset taken off, so heights and key stops have to add it back.
 */
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceIcons.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/ShownName.h"
#include "VuzavoVuzeraz/Shell/StartupFaultText.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/UsedShare.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vuzavo {

using daziru::maintenance::MaintenanceTaskID;

namespace {

// Shares its name with vuzavo::text, which looks a text up by its key; that is why those calls are
// qualified in this file.
void text(QPainter& p, const QRectF& rect, const QString& value, const QFont& font, const QColor& colour,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, double minScale = 1) {
    const paint::FittedText fitted = paint::fit(value, font, rect.width(), minScale, Qt::ElideMiddle);
    p.setFont(fitted.font);
    p.setPen(colour);
    p.drawText(rect, int(alignment), fitted.text);
}

// A symbol of a font size, centred in `frame`.
void symbol(QPainter& p, const QRectF& frame, const QString& name, double size, const QBrush& brush,
            int weight = QFont::DemiBold) {
    // The box follows from the size alone, so a symbol keeps its proportions in a tall or narrow
    // frame and may reach beyond a small one.
    const double box = paint::symbolBox(size);
    drawSymbol(p, QRectF(frame.center().x() - box / 2, frame.center().y() - box / 2, box, box), name, brush,
               symbolWeight(weight));
}

// The gradient is laid over the given rectangle, so passing a symbol's own frame shows the full
// range of colours in it.
QBrush spectrum(const QRectF& rect) { return QBrush(paint::gradient(Theme::spectrumDiagonal(), rect)); }

// A badge whose leading edge is at `left`, centred on `centreY`; gives its trailing edge.
double badge(QPainter& p, double left, double centreY, const QString& title, const QColor& tint,
             const QString& symbolName = {}) {
    const double width = Badge::widthFor(title, symbolName);
    Badge::paint(p, QRectF(left, centreY - Badge::fixedHeight / 2.0, width, Badge::fixedHeight), title, tint,
                 symbolName);
    // The gap after a badge is left to the caller, who adds 6 before placing the next one.
    return left + width;
}

// The look of a QuietButton, for rows that paint their buttons: a faint capsule with the symbol
// and title.
void quietButton(QPainter& p, const QRectF& rect, const QString& titleKey, const QString& symbolName, bool hovering) {
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(hovering ? 0.12 : 0.07));
    p.drawPath(paint::capsule(rect));
    paint::strokeInside(p, rect, -1, paint::white(0.16), 1);
    // Both callers stay below 32, with buttons 30 and 26 high, and so get the smaller size.
    const double size = rect.height() < 32 ? 11 : 12.5;
    const QFont font = paint::font(size, QFont::DemiBold, paint::Design::rounded);
    const QString title = vuzavo::text(titleKey);
    const double box = paint::symbolBox(size);
    // Symbol, gap and title are centred as one group that keeps 10 points free at each side. A
    // title too long for that loses its own room, not the symbol's.
    const double width = std::min(rect.width() - 20, box + 6 + paint::textWidth(title, font));
    const double left = rect.center().x() - width / 2;
    drawSymbol(p, QRectF(left, rect.center().y() - box / 2, box, box), symbolName, QBrush(paint::white(0.85)),
               SymbolWeight::semibold);
    text(p, QRectF(left + box + 6, rect.top(), width - box - 6, rect.height()), title, font, paint::white(0.85),
         Qt::AlignLeft | Qt::AlignVCenter, 0.7);
}

// A one-line note in the module's warning look (as WarningRow draws it).
void warningRow(QPainter& p, const QRectF& rect, const QString& message) {
    p.fillPath(paint::roundedRect(rect, 12), paint::colour(Theme::magenta, 0.1));
    paint::strokeInside(p, rect, 12, paint::colour(Theme::magenta, 0.6), 1);
    symbol(p, QRectF(rect.left() + 10, rect.top(), 18, rect.height()), QStringLiteral("exclamationmark.triangle.fill"),
           12, QBrush(paint::colour(Theme::magenta)), QFont::Bold);
    // The text starts at 34: 10 of margin, 18 for the symbol and a gap of 6.
    text(p, rect.adjusted(34, 0, -12, 0), message, paint::font(12, QFont::Medium), paint::white(0.92));
}

// The radius of a selected task card's glow.
constexpr double cardGlow = 10;

// A soft shadow of the shape alone (a glow), drawn before the shape itself. The blurred pictures
// of the last few shapes are kept: rows of one size share theirs, and a list repainted under a
// moving light does not blur its glows again on every frame.
void glow(QPainter& p, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset = {}) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QRect area = shape.boundingRect().toAlignedRect();
    // An empty shape would ask for an image without pixels, on which nothing can be painted.
    if (area.isEmpty()) return;
    struct Kept {
        QPainterPath shape; // moved to the origin of its area
        QRgb colour;
        double radius;
        double dpr;
        QImage picture;
    };
    static std::vector<Kept> kept;
    // Moving the shape to the origin makes the key independent of where the row stands. Only whole
    // points are taken off, so a shape that starts at 10.5 has a different key from one that
    // starts at 10.
    const QPainterPath placed = shape.translated(-area.topLeft());
    auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.colour == colour.rgba() && k.radius == radius && k.dpr == dpr && k.shape == placed;
    });
    if (found == kept.end()) {
        // The image is sized in device pixels and painted in points: a switch of 38 by 22 points
        // at a ratio of 2 gets 76 by 44 pixels.
        QImage mask(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.fillPath(placed, Qt::black);
        m.end();
        // At most eight pictures are kept. The one made first goes first, however often it is
        // still used.
        if (kept.size() >= 8) kept.erase(kept.begin());
        kept.push_back({placed, colour.rgba(), radius, dpr, paint::blurredShadow(mask, colour, radius)});
        // Taken again after the insertion, because erasing and pushing may have moved the elements
        // and left the old iterator invalid.
        found = kept.end() - 1;
    }
    // The blurred picture reaches beyond the shape by this margin on each side, so it is drawn
    // that much further up and to the left.
    const int margin = paint::margin(radius);
    p.drawImage(QPointF(area.topLeft()) + offset - QPointF(margin, margin), found->picture);
}

void border(QPainter& p, const QRectF& rect, double radius, double opacity = 0.09) {
    paint::strokeInside(p, rect, radius, paint::white(opacity), 1);
}

// Runs a short move of a value that a painted row shows (a knob, a mark), repainting the list on
// each step; at once under reduced motion. The animation ends by itself, so nothing ticks at rest.
QVariantAnimation* slide(QWidget* list, std::map<std::string, QVariantAnimation*>& running, const std::string& key,
                         double from, double to, int milliseconds) {
    // A move still running for this key is stopped and forgotten. The callers read its current
    // value into `from` beforehand, so the new move goes on from where the old one stood.
    if (auto found = running.find(key); found != running.end()) {
        found->second->stop();
        running.erase(found);
    }
    // No entry is left in the map then, so presence() and knob() answer with the settled state and
    // the change shows at once.
    if (Motion::reduced() || !list->isVisible() || from == to) return nullptr;
    auto* animation = new QVariantAnimation(list);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(milliseconds);
    // This curve runs a little past the end value before it settles, so a shown value can briefly
    // lie outside 0 to 1.
    animation->setEasingCurve(QEasingCurve::OutBack);
    QObject::connect(animation, &QVariantAnimation::valueChanged, list, [list] { list->update(); });
    // The map is captured by reference and must still exist when the animation finishes. The check
    // against `animation` keeps an old move from removing the entry of a newer one under the same
    // key.
    QObject::connect(animation, &QAbstractAnimation::finished, list, [&running, key, animation, list] {
        if (auto found = running.find(key); found != running.end() && found->second == animation) running.erase(found);
        list->update();
    });
    running[key] = animation;
    // The animation deletes itself once it stops, which is why its map entry has to go at the same
    // moment, here or at the start of the next slide().
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QColor kindTint(PerformanceLaunchKind kind) {
    // Login and background items share the colour of the user's own agents; only the two
    // machine-wide kinds stand out.
    const bool global = kind == PerformanceLaunchKind::globalAgent || kind == PerformanceLaunchKind::daemon;
    return global ? paint::towardsWhite(Theme::violet, 0.35) : paint::colour(Theme::cyan);
}

// A row made from a background record alone has no item and so cannot be changed. Neither can an
// item of any scope but the user's.
bool changeable(const PerformanceLaunchRow& row) {
    return row.item && row.item->scope == daziru::maintenance::LaunchItemScope::userAgent;
}

// A file in the autostart folder that is no entry has no switch: only its removal does anything.
bool switchable(const PerformanceLaunchRow& row) {
    return changeable(row) && !daziru::maintenance::startsNothing(*row.item);
}

bool hasIssue(const PerformanceLaunchRow& row, daziru::maintenance::LaunchItemIssue issue) {
    return row.item && std::ranges::find(row.item->issues, issue) != row.item->issues.end();
}

// What the broken badge says: a file that is no entry, a timer whose service is gone, or a
// program that is not there.
QString brokenKey(const PerformanceLaunchRow& row) {
    using Issue = daziru::maintenance::LaunchItemIssue;
    // The first match decides, so an item with several issues names one of them: a file that is no
    // entry comes before a missing service, and anything else reads as a missing program.
    if (hasIssue(row, Issue::unreadablePlist)) return QStringLiteral("performance.notAnEntry");
    if (hasIssue(row, Issue::missingUnit)) return QStringLiteral("performance.missingService");
    return QStringLiteral("performance.missingProgram");
}

// A machine-wide autostart entry can be switched off (by a copy of the user's) but not removed.
bool removable(const PerformanceLaunchRow& row) { return row.item && daziru::maintenance::isRemovable(*row.item); }

// The row's icon in its frame: the application's picture, or a gear filled with the spectrum.
void appIcon(QPainter& p, const QRectF& frame, const std::optional<std::string>& path, const QString& fallback,
             double fallbackSize, const QBrush& fallbackBrush, bool dimmed) {
    // Falls through to the symbol in two cases: the row has no path, or its path has no icon.
    if (path) {
        const QPixmap picture = PerformanceIcons::pixmap(*path, frame.width(), p.device()->devicePixelRatioF(), dimmed);
        if (!picture.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Source and target are given in full, so the picture fills the frame even when the
            // icon only comes in another size.
            p.drawPixmap(frame, picture, QRectF(picture.rect()));
            p.restore();
            return;
        }
    }
    const double opacity = p.opacity();
    // Multiplied with the opacity already set, so a dimmed symbol in a faded row is fainter than
    // either alone. The old value is put back below.
    if (dimmed) p.setOpacity(opacity * 0.6);
    symbol(p, frame, fallback, fallbackSize, fallbackBrush);
    p.setOpacity(opacity);
}

} // namespace

// MARK: Base

PerformanceList::PerformanceList(PerformanceModel& model, QWidget* parent) : PaintedList(parent), model_(model) {
    takeKeyStops();
    // Rows beyond either end fade under a chevron, as in every list that scrolls.
    new StripCue(this, Qt::Vertical);
}

namespace {

// A key stop over a painted hit area given in viewport coordinates.
PaintedList::KeyStop stopAt(const QRectF& inViewport, double offset) {
    // Key stops are kept in content coordinates. Adding the offset back undoes what the rectangle
    // functions took off, so a stop does not depend on how far the list was scrolled.
    const QRectF rect = inViewport.translated(0, offset);
    return {rect, rect.center()};
}

} // namespace

// follow() comes first, so that running moves and remembered states match the model before the
// repaint reads them.
void PerformanceList::refresh() {
    follow();
    setContentHeight(contentHeight());
    viewport()->update();
}

void PerformanceList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    // Cards take their width from the viewport, so spinners, height and picture all have to be
    // worked out again.
    refresh();
}

// The floor keeps the rectangles valid while a window is narrower than the padding on both sides.
double PerformanceList::innerWidth() const { return std::max(10.0, viewport()->width() - 2 * sidePadding); }

// Measured against the list itself, not the viewport's content, so a centred spinner does not move
// with scrolling. `lift` raises it to make room for a line of text below.
void PerformanceList::centre(Spinner& spinner, bool visible, int lift) {
    spinner.move((width() - spinner.width()) / 2, (height() - spinner.height()) / 2 - lift);
    spinner.setVisible(visible);
}

void PerformanceList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // Kept only while paint() runs, so that repaints() can tell which parts were asked for.
    painting_ = event->region();
    paint(p);
    painting_ = QRegion();
}

// Checked against the region and not its bounding box: when two distant rows are due, a card
// between them is left alone.
bool PerformanceList::repaints(const QRectF& part) const {
    // Outside a paint event everything counts as painted.
    return painting_.isEmpty() || painting_.intersects(part.toAlignedRect());
}

// True when each part due for painting either misses `area` or lies wholly inside `inner`. The
// consumer cards use it to leave their border out when only rows inside are repainted; outside a
// paint event the answer is no, so that nothing is left out.
bool PerformanceList::repaintsOnlyWithin(const QRectF& area, const QPainterPath& inner) const {
    if (painting_.isEmpty()) return false;
    for (const QRect& part : painting_) {
        if (part.intersects(area.toAlignedRect()) && !inner.contains(QRectF(part))) return false;
    }
    return true;
}

// Acts on the press and not on the release. The position is in the viewport coordinates that the
// rectangle functions use.
void PerformanceList::mousePressEvent(QMouseEvent* event) { click(event->position()); }

void PerformanceList::showEvent(QShowEvent* event) {
    PaintedList::showEvent(event);
    // Tells the list whether it is on screen, which lets sampling and timers stop while nobody
    // sees the result.
    shownChanged(true);
}

void PerformanceList::hideEvent(QHideEvent* event) {
    PaintedList::hideEvent(event);
    shownChanged(false);
}

// MARK: Task cards

PerformanceTaskList::PerformanceTaskList(PerformanceModel& model, QWidget* parent) : PerformanceList(model, parent) {
    // Called here and in the other lists' constructors, not in the base one, because virtual calls
    // made there would not reach this class's follow() and contentHeight().
    refresh();
}

double PerformanceTaskList::contentHeight() const {
    const double n = double(model_.tasks().size());
    // n cards have n - 1 gaps between them; the floor at zero keeps an empty list from getting a
    // negative one.
    return topPadding + n * cardHeight + std::max(0.0, n - 1) * spacing + bottomPadding;
}

QRectF PerformanceTaskList::cardRect(std::size_t index) const {
    return QRectF(sidePadding, topPadding + double(index) * (cardHeight + spacing) - scrollOffset(), innerWidth(),
                  cardHeight);
}

// How far a card's mark has come in: the running value while it moves, else the settled 0 or 1,
// and 0 for a task not seen yet.
double PerformanceTaskList::presence(int task) const {
    auto found = marks_.find(std::to_string(task));
    if (found != marks_.end()) return found->second->currentValue().toDouble();
    auto shown = presence_.find(task);
    return shown == presence_.end() ? 0 : shown->second;
}

// Compares the selection with what was last shown and starts a move for each mark that differs.
// presence_ holds the state a mark is heading for, not the one on screen.
void PerformanceTaskList::follow() {
    for (const auto& row : model_.tasks()) {
        const int id = int(row.id);
        const double target = model_.selectedTasks().contains(row.id) ? 1 : 0;
        auto shown = presence_.find(id);
        if (shown == presence_.end()) {
            presence_[id] = target; // first sight: no motion
            continue;
        }
        if (shown->second == target) continue;
        // Must be read before the new target is stored. With no move running, presence() answers
        // from the stored state, so reading it later would make both ends equal and nothing would
        // slide.
        const double from = presence(id);
        shown->second = target;
        slide(viewport(), marks_, std::to_string(id), from, target, 250);
    }
}

void PerformanceTaskList::paint(QPainter& p) {
    const auto& tasks = model_.tasks();
    const double now = model_.wallNow();
    // A selected card's glow reaches this far beyond it.
    const double reach = paint::margin(cardGlow);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const QRectF card = cardRect(i);
        // Cards outside the viewport are passed over, which keeps the cost down to what can be
        // seen.
        if (card.bottom() < 0 || card.top() > viewport()->height()) continue;
        // What lies over the list (a sheet's button turning its light) repaints only its part:
        // the cards elsewhere are left as they are.
        if (!repaints(card.adjusted(-reach, -reach, reach, reach))) continue;
        const auto& row = tasks[i];
        const bool selected = model_.selectedTasks().contains(row.id);
        const double opacity = row.isAvailable ? 1.0 : 0.45;
        // Covers everything painted for this card, the glow included, and is set back to 1 at the
        // end of the pass so that the next card does not start out faded.
        p.setOpacity(opacity);
        // Drawn before the glass, so the card covers the middle of the glow and only its rim
        // shows.
        if (selected) glow(p, paint::roundedRect(card, 15), paint::colour(Theme::cyan, 0.25), cardGlow);
        cardGlass(p, card, 15, selected || card.contains(hover()));
        if (selected) {
            paint::strokeInside(p, card, 15, spectrum(card), 1.4);
        } else {
            border(p, card, 15);
        }
        double x = card.left() + 14;
        SelectionMark::paintMark(p, QRectF(x, card.center().y() - 10, 20, 20),
                                 selected ? SelectionState::all : SelectionState::none, true, presence(int(row.id)));
        // From here `x` is the start of the next column. It ends up 84 points from the card's
        // edge: 14 + 20 + 12 for the mark, then 26 + 12 for the symbol.
        x += 20 + 12;
        const QRectF symbolFrame(x, card.top(), 26, card.height());
        symbol(p, symbolFrame, PerformanceFormat::taskSymbol(row.id), 16, spectrum(symbolFrame));
        x += 26 + 12;

        // The trailing column keeps its ideal width.
        QString last;
        if (row.isAvailable) {
            auto found = model_.lastRuns().find(row.id);
            last = found == model_.lastRuns().end() ? vuzavo::text("performance.neverRun")
                                                    : PerformanceFormat::lastRun(found->second, now);
        }
        const QFont lastFont = paint::font(11, QFont::Normal, paint::Design::monospaced);
        const QFont captionFont = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
        const QString caption = paint::upper(vuzavo::text("performance.lastRun"));
        // A task that cannot run has no last run: its badge takes the effect's line under the
        // title, so a narrow card keeps the whole title rather than a trailing badge cutting it.
        const double trailing = row.isAvailable
                                    ? std::max(paint::textWidth(last, lastFont), paint::textWidth(caption, captionFont))
                                    : 0.0;
        const double right = card.right() - 14;
        if (row.isAvailable) {
            // The rectangle is one point wider than the measured text, which leaves some slack
            // when text() fits it again.
            text(p, QRectF(right - trailing, card.center().y() - 17, trailing + 1, 14), caption, captionFont,
                 paint::secondaryText(), Qt::AlignRight | Qt::AlignVCenter);
            text(p, QRectF(right - trailing, card.center().y() + 1, trailing + 1, 16), last, lastFont,
                 paint::white(0.7), Qt::AlignRight | Qt::AlignVCenter);
        }

        // What remains between the symbol and the trailing column, with 8 points before that
        // column. A task that cannot run has no such column and gets the full width.
        const double columnWidth = std::max(10.0, right - (row.isAvailable ? trailing + 8 : 0.0) - x);
        const QFont titleFont = paint::font(13.5, QFont::DemiBold);
        const QString title = vuzavo::text(QString::fromLatin1(row.titleKey()));
        const QString admin = vuzavo::text("performance.badgeAdmin");
        const QString restart = vuzavo::text("performance.badgeRestart");
        // The badges are measured before the title, each with a gap of 6, so the title is fitted
        // into what they leave and they are not pushed off the card.
        double badges = 0;
        if (row.requiresAdmin) badges += 6 + Badge::widthFor(admin, QStringLiteral("lock.fill"));
        if (row.restartRecommended) badges += 6 + Badge::widthFor(restart, QStringLiteral("arrow.clockwise"));
        const paint::FittedText fitted = paint::fit(title, titleFont, std::max(10.0, columnWidth - badges), 0.75);
        const double titleTop = card.center().y() - 19;
        p.setFont(fitted.font);
        p.setPen(paint::white(0.95));
        // Drawn directly instead of through text(), because the badges are placed by the width
        // that the fitting returned.
        p.drawText(QRectF(x, titleTop, fitted.width + 1, 20), int(Qt::AlignLeft | Qt::AlignVCenter), fitted.text);
        double bx = x + fitted.width + 6;
        if (row.requiresAdmin)
            bx = badge(p, bx, titleTop + 10, admin, paint::colour(Theme::magenta), QStringLiteral("lock.fill")) + 6;
        if (row.restartRecommended)
            badge(p, bx, titleTop + 10, restart, paint::colour(Theme::amber), QStringLiteral("arrow.clockwise"));
        if (row.isAvailable) {
            text(p, QRectF(x, titleTop + 23, columnWidth, 16), vuzavo::text(QString::fromLatin1(row.effectKey())),
                 paint::font(11, QFont::Normal), paint::white(Theme::detailText), Qt::AlignLeft | Qt::AlignVCenter, 0.8);
        } else {
            badge(p, x, titleTop + 31, vuzavo::text("performance.badgeUnavailable"), paint::colour(Theme::amber));
        }
        p.setOpacity(1);
    }
}

std::vector<PaintedList::KeyStop> PerformanceTaskList::keyStops() const {
    std::vector<KeyStop> stops;
    // One stop for each card in list order, so the index of a stop is also the index of its task.
    for (std::size_t i = 0; i < model_.tasks().size(); ++i) stops.push_back(stopAt(cardRect(i), scrollOffset()));
    return stops;
}

void PerformanceTaskList::pressStop(std::size_t index, StopKey key) {
    // Space toggles a card as a click at its centre would; any other key is dropped here and
    // leaves the selection alone.
    if (key == StopKey::space) PerformanceList::pressStop(index, key);
}

void PerformanceTaskList::click(QPointF at) {
    for (std::size_t i = 0; i < model_.tasks().size(); ++i) {
        // Tested against the rounded shape, so a click in the cut-off corner of a card hits
        // nothing.
        if (paint::roundedRect(cardRect(i), 15).contains(at)) {
            // A copy, so the argument stays valid whatever toggle() does to the model's list.
            PerformanceTaskRow row = model_.tasks()[i];
            model_.toggle(row);
            return;
        }
    }
}

// MARK: Launch rows

PerformanceLaunchList::PerformanceLaunchList(PerformanceModel& model, QWidget* parent)
    : PerformanceList(model, parent), busy_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, this)),
      loginBusy_(new Spinner(paint::colour(Theme::cyan), Spinner::smallSize, viewport())) {
    // The large spinner belongs to the list and stays in its middle. The small one belongs to the
    // viewport, because its place comes from loginCardRect(), which is in viewport coordinates.
    refresh();
}

bool PerformanceLaunchList::isBusy() const { return !model_.launchLoaded(); }

// A notice pushes all rows down by its 40 points and one gap; without one they start at the top
// padding.
double PerformanceLaunchList::rowsTop() const { return topPadding + (model_.launchNotice() ? 40 + spacing : 0); }

// Where the login items card starts in content coordinates. With no rows it goes below the room of
// the empty text, otherwise below the last row and its gap.
double PerformanceLaunchList::loginTop(std::size_t rows) const {
    // Below the rows (or the empty text with its padding), one spacing and 6 points further.
    const double above = rows == 0 ? emptyHeight + spacing : double(rows) * (rowHeight + spacing);
    return rowsTop() + above + 6;
}

double PerformanceLaunchList::contentHeight() const {
    if (!model_.launchLoaded()) return 0;
    const std::size_t rows = model_.visibleLaunchRows().size();
    // Until the login items are loaded their card stands below the rows and sets the height. After
    // that the last row does, and the gap behind it is taken off again.
    if (model_.loginItems() != PerformanceLoginItems::loaded) return loginTop(rows) + loginHeight + bottomPadding;
    const double above = rows == 0 ? emptyHeight : double(rows) * (rowHeight + spacing) - spacing;
    return rowsTop() + above + bottomPadding;
}

QRectF PerformanceLaunchList::rowRect(std::size_t index) const {
    return QRectF(sidePadding, rowsTop() + double(index) * (rowHeight + spacing) - scrollOffset(), innerWidth(),
                  rowHeight);
}

// 38 by 22 points, 12 from the row's trailing edge. The rectangle exists for each row; whether a
// switch is really there is up to switchable().
QRectF PerformanceLaunchList::switchRect(std::size_t index) const {
    const QRectF row = rowRect(index);
    return QRectF(row.right() - 12 - 38, row.center().y() - 11, 38, 22);
}

QRectF PerformanceLaunchList::removeRect(std::size_t index) const {
    // Measured from the place of the switch even when a row has none, which keeps the removal
    // buttons of all rows in one column.
    const QRectF toggle = switchRect(index);
    return QRectF(toggle.left() - 10 - 26, toggle.center().y() - 13, 26, 26);
}

QRectF PerformanceLaunchList::loginCardRect() const {
    // An empty rectangle means there is no card. follow(), paint() and loginButtonRect() all rely
    // on that instead of asking the model again.
    if (!model_.launchLoaded() || model_.loginItems() == PerformanceLoginItems::loaded) return {};
    return QRectF(sidePadding, loginTop(model_.visibleLaunchRows().size()) - scrollOffset(), innerWidth(), loginHeight);
}

QRectF PerformanceLaunchList::loginButtonRect() const {
    const QRectF card = loginCardRect();
    // While the login items are being read the button makes way for the small spinner, and the
    // empty rectangle also takes it out of the hit test and the key stops.
    if (card.isEmpty() || model_.loginItems() == PerformanceLoginItems::reading) return {};
    const QFont font = paint::font(12.5, QFont::DemiBold, paint::Design::rounded);
    // The title and its symbol with a gap of 6 between them, and 28 points of padding for both
    // sides together.
    const double width =
        paint::textWidth(vuzavo::text("performance.loginShow"), font) + paint::symbolBox(12.5) + 6 + 28;
    return QRectF(card.right() - 12 - width, card.center().y() - 15, width, 30);
}

// 0 is off and 1 is on. A running move decides; otherwise `on` does.
double PerformanceLaunchList::knob(const std::string& id, bool on) const {
    auto found = knobs_.find(id);
    return found != knobs_.end() ? found->second->currentValue().toDouble() : (on ? 1 : 0);
}

// Puts both spinners where the model's state wants them and slides the knob of each switch that
// changed since the last call.
void PerformanceLaunchList::follow() {
    centre(*busy_, !model_.launchLoaded());
    const QRectF card = loginCardRect();
    loginBusy_->setVisible(!card.isEmpty() && model_.loginItems() == PerformanceLoginItems::reading);
    if (loginBusy_->isVisible()) {
        loginBusy_->move(int(card.right() - 12 - loginBusy_->width()),
                         int(card.center().y() - loginBusy_->height() / 2));
    }
    // Switches whose row changed state slide their knob.
    for (const auto& row : model_.launchRowList()) {
        // A row seen for the first time is only noted, so that a freshly loaded list does not set
        // all its switches moving.
        auto shown = shownOn_.find(row.id);
        if (shown == shownOn_.end()) {
            shownOn_[row.id] = row.isEnabled;
            continue;
        }
        if (shown->second == row.isEnabled) continue;
        // Asked with the old state, since that is where the knob rests when no move is running.
        const double from = knob(row.id, shown->second);
        shown->second = row.isEnabled;
        slide(viewport(), knobs_, row.id, from, row.isEnabled ? 1 : 0, 200);
    }
}

void PerformanceLaunchList::paint(QPainter& p) {
    if (!model_.launchLoaded()) return; // the busy indicator alone
    if (const auto& notice = model_.launchNotice()) {
        warningRow(p, QRectF(sidePadding, topPadding - scrollOffset(), innerWidth(), 40),
                   QString::fromStdString(*notice));
    }
    const auto rows = model_.visibleLaunchRows();
    if (rows.empty()) {
        // The text is centred in the empty room less 40 points above and below, the same height
        // that loginTop() reserves for it.
        text(p, QRectF(sidePadding, rowsTop() + 40 - scrollOffset(), innerWidth(), emptyHeight - 80),
             vuzavo::text("detail.empty"), paint::font(13, QFont::Normal), paint::secondaryText(), Qt::AlignCenter);
    }
    // Items are often named alike ("Helper for …"): a name cut short keeps what tells it apart.
    std::vector<QString> names;
    names.reserve(rows.size());
    for (const auto& row : rows) names.push_back(QString::fromStdString(row.name));
    // Worked out from all the rows and not just those in view, so a name is cut the same way
    // however far the list is scrolled.
    const std::vector<qsizetype> distinct = paint::distinctStarts(names);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QRectF rect = rowRect(i);
        if (rect.bottom() < 0 || rect.top() > viewport()->height()) continue;
        const auto& row = rows[i];
        const bool hovering = rect.contains(hover());
        cardGlass(p, rect, 13, hovering);
        border(p, rect, 13);
        double x = rect.left() + 12;
        const QRectF iconFrame(x, rect.center().y() - 15, 30, 30);
        // A switched-off row shows its icon dimmed. The gear symbols stand in for a missing icon,
        // a double one for daemons.
        appIcon(p, iconFrame, row.appURL,
                QString::fromLatin1(row.kind == PerformanceLaunchKind::daemon ? "gearshape.2.fill" : "gearshape.fill"),
                16, spectrum(iconFrame), !row.isEnabled);
        x += 30 + 10;

        // The controls first: the text takes what is left.
        double controlsLeft = rect.right() - 12;
        // A change for this row is still under way: its controls are drawn at half strength here,
        // and click() ignores the switch.
        const bool busy = model_.busyLaunch().contains(row.id);
        if (changeable(row)) {
            const QRectF toggle = switchRect(i);
            const double opacity = busy ? 0.5 : 1;
            p.setOpacity(opacity);
            // Without a switch its place stays empty, so the removals line up.
            if (switchable(row)) {
                const double at = knob(row.id, row.isEnabled);
                // Only a switch that is on glows. The glow goes under the capsule, which covers
                // its middle.
                if (row.isEnabled) glow(p, paint::capsule(toggle), paint::colour(Theme::cyan, 0.45), 6);
                p.setPen(Qt::NoPen);
                p.setBrush(row.isEnabled ? QBrush(paint::gradient(Theme::spectrumLine(), toggle, 0.9))
                                         : QBrush(paint::white(0.1)));
                p.drawPath(paint::capsule(toggle));
                paint::strokeInside(p, toggle, -1, paint::white(row.isEnabled ? 0.4 : 0.18), 1);
                // In a switch of 38 by 22 the knob is 16 wide and has 38 - 6 - 16 = 16 points to
                // travel, so its left edge runs from 3 when off to 19 when on.
                const double side = toggle.height() - 6;
                const QRectF knobRect(toggle.left() + 3 + at * (toggle.width() - 6 - side), toggle.top() + 3, side,
                                      side);
                QPainterPath knobShape;
                knobShape.addEllipse(knobRect);
                // A small dark shadow, one point lower than the knob, lifts it off the track.
                glow(p, knobShape, QColor::fromRgbF(0, 0, 0, 0.4f), 2, QPointF(0, 1));
                p.setPen(Qt::NoPen);
                p.setBrush(paint::white(row.isEnabled ? 1 : 0.75));
                p.drawEllipse(knobRect);
            }
            // Set even when no switch was drawn, so the text does not run into the empty place.
            controlsLeft = toggle.left();
            if (removable(row)) {
                const QRectF remove = removeRect(i);
                p.setPen(Qt::NoPen);
                p.setBrush(paint::white(hovering ? 0.14 : 0.07));
                p.drawEllipse(remove);
                symbol(p, remove, QStringLiteral("trash.fill"), 10, QBrush(paint::white(0.7)), QFont::Bold);
                controlsLeft = remove.left();
            }
            // Back to full strength, or the name and badges would be painted as faint as the busy
            // controls.
            p.setOpacity(1);
        } else if (row.kind == PerformanceLaunchKind::userAgent || row.kind == PerformanceLaunchKind::loginItem ||
                   row.kind == PerformanceLaunchKind::backgroundItem) {
            // A row of these kinds that cannot be changed shows its state as a mark, in a frame as
            // wide as a switch so that the trailing edges line up.
            const QRectF frame(rect.right() - 12 - 38, rect.top(), 38, rect.height());
            symbol(p, frame, row.isEnabled ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("minus.circle"),
                   14, QBrush(row.isEnabled ? paint::colour(Theme::mint, 0.8) : paint::white(0.4)));
            controlsLeft = frame.left();
        } else {
            // What is left is machine-wide and gets a lock and a note instead of a control. The
            // note's width depends on the language, so the text column ends where the lock begins.
            const QFont font = paint::font(10.5, QFont::Medium);
            const QString note = vuzavo::text("performance.needsAdmin");
            const double width = paint::textWidth(note, font);
            const double right = rect.right() - 12;
            text(p, QRectF(right - width, rect.top(), width + 1, rect.height()), note, font, paint::secondaryText());
            const double box = paint::symbolBox(9);
            symbol(p, QRectF(right - width - 5 - box, rect.top(), box, rect.height()), QStringLiteral("lock.fill"), 9,
                   QBrush(paint::white(0.5)), QFont::Bold);
            controlsLeft = right - width - 5 - box;
        }

        // The name and the second line share this width: from behind the icon to 8 points before
        // the controls.
        const double columnWidth = std::max(10.0, controlsLeft - 8 - x);
        // First line: the name and its badges.
        struct Shown {
            QString title;
            QColor tint;
            QString symbolName;
        };
        const bool linuxSources = model_.environment().linuxSources.has_value();
        // The order matters twice: badges move to the second line from the first that does not
        // fit, and when room runs out there, the front of the list is dropped first.
        std::vector<Shown> badges = {
            {vuzavo::text(PerformanceFormat::kindKey(row.kind, linuxSources)), kindTint(row.kind), {}}};
        if (row.isRunning)
            badges.push_back({vuzavo::text("performance.stateRunning"), paint::colour(Theme::mint), "circle.fill"});
        // A file that starts nothing is broken, not switched off; a masked unit says so.
        const bool inert = row.item && daziru::maintenance::startsNothing(*row.item);
        // A masked unit shows this badge alone, since the one for "off" is only reached when it
        // does not apply.
        if (row.item && row.item->isMasked)
            badges.push_back({vuzavo::text("performance.stateMasked"), paint::white(0.6), {}});
        else if (!row.isEnabled && !inert)
            badges.push_back({vuzavo::text("performance.stateOff"), paint::white(0.6), {}});
        if (row.isBroken)
            badges.push_back({vuzavo::text(brokenKey(row)), paint::colour(Theme::amber), "exclamationmark.triangle.fill"});
        // The name has the room first. Badges follow it while they fit; the rest move to the
        // start of the second line, and only when that is too narrow for them too do the least
        // telling ones give way.
        const QFont nameFont = paint::font(12.5, QFont::DemiBold);
        const QString name = paint::elideApart(names[i], nameFont, columnWidth, distinct[i]);
        const double nameWidth = std::min(paint::textWidth(name, nameFont), columnWidth);
        const double top = rect.center().y() - 16;
        text(p, QRectF(x, top, nameWidth + 1, 18), name, nameFont, paint::white(row.isEnabled ? 0.94 : 0.6));
        auto widthOf = [](const Shown& b) { return Badge::widthFor(b.title, b.symbolName); };
        double bx = x + nameWidth + 6;
        std::size_t first = 0;
        // Stops at the first badge that does not fit, even if a shorter one follows, so the order
        // is kept. In a column of 300 with a name of 150, a badge of 60 ends at 216 and stays; the
        // next starts at 222 and with 90 points would end at 312, so it moves down.
        for (; first < badges.size() && bx + widthOf(badges[first]) <= x + columnWidth; ++first) {
            bx = badge(p, bx, top + 9, badges[first].title, badges[first].tint, badges[first].symbolName) + 6;
        }
        std::vector<Shown> below(badges.begin() + std::ptrdiff_t(first), badges.end());
        auto belowWidth = [&] {
            double width = 0;
            for (const auto& b : below) width += widthOf(b) + 6;
            return width;
        };
        // belowWidth() counts a gap after each badge, so the one behind the last is taken off
        // before comparing.
        while (!below.empty() && belowWidth() - 6 > columnWidth) {
            // The badges are listed from the least telling (the kind) to the missing program.
            const auto dropped = below.begin();
            // The cut is noted before the badge is erased, because `dropped` points into the list.
            paint::noteCut(dropped->title, QString(), widthOf(*dropped), columnWidth);
            below.erase(dropped);
        }
        const QRectF line(x, top + 20, columnWidth, 14);
        double lx = line.left();
        // Leaves `lx` behind the last badge, or at the start of the line when there are none; the
        // small text begins there.
        for (const auto& b : below) lx = badge(p, lx, line.center().y(), b.title, b.tint, b.symbolName) + 6;
        // Second line: label · developer; the label gives way first.
        const QFont small = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
        // A Linux item has no signing developer: it names its package or the user's own folder.
        const bool linuxItem = row.item && row.item->source != daziru::maintenance::LaunchItemSource::launchd;
        // The first that is known wins: developer, package, then the user's own folder. An item
        // from Linux without any of them stays blank, and only the others are said to have an
        // unknown developer.
        const QString developer = row.developer ? QString::fromStdString(*row.developer)
                                  : row.package ? QString::fromStdString(*row.package)
                                  : row.inHome  ? vuzavo::text("performance.inHome")
                                  : linuxItem   ? QString()
                                                : vuzavo::text("performance.unknownDeveloper");
        const double room = line.right() - lx;
        // Nothing else is painted for a row after this line of text, so going on to the next row
        // loses nothing.
        if (room < 24) continue; // the badges took the line
        // A unit is named by its file: its label would only say the name again. A timer says
        // what it starts, a file that is no entry what it is instead.
        const QString label = row.item && row.item->notAnEntry ? startupFaultText(*row.item->notAnEntry)
                              : row.item && row.item->startsUnit
                                  ? vuzavo::text("performance.startsUnit", {shownName(*row.item->startsUnit)})
                              : row.label == row.name ? QString()
                                                      : QString::fromStdString(row.label);
        // Where the item comes from has the room first, then the label in what it leaves; each
        // keeps enough of itself to read or gives way whole. What a timer starts, or what a file is in
        // place of an entry, goes first.
        const QString dot = QStringLiteral(" \u00B7 ");
        // Gives an empty string when no width is left, which the code below reads as a part that
        // is not shown.
        auto fitted = [&](const QString& text, double width) {
            return text.isEmpty() || width <= 0 ? QString() : paint::elide(text, small, width, Qt::ElideMiddle);
        };
        QString shownDeveloper, shownLabel;
        if (row.item && row.item->notAnEntry) {
            // What a file is reads whole or gives way to its tooltip.
            shownLabel = paint::textWidth(label, small) <= room ? label : QString();
            shownDeveloper =
                fitted(developer, room - paint::textWidth(shownLabel, small) - paint::textWidth(dot, small));
        } else if (row.item && row.item->startsUnit) {
            // Here the label says what the timer starts, so it is fitted first and the origin gets
            // the rest.
            shownLabel = fitted(label, room);
            shownDeveloper = fitted(developer, room - paint::textWidth(shownLabel, small) - paint::textWidth(dot, small));
        } else {
            shownDeveloper = fitted(developer, room);
            // With 200 points of room, an origin of 120 and a separator of 15, the label is fitted
            // into 65. If the origin did not fit at all, the label gets the whole line.
            const double taken = shownDeveloper.isEmpty()
                                     ? 0
                                     : paint::textWidth(shownDeveloper, small) + paint::textWidth(dot, small);
            shownLabel = fitted(label, room - taken);
        }
        const double developerWidth = paint::textWidth(shownDeveloper, small);
        const double dotWidth = shownDeveloper.isEmpty() ? 0 : paint::textWidth(dot, small);
        const double labelWidth = paint::textWidth(shownLabel, small);
        p.setFont(small);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(lx, line.top(), labelWidth + 1, line.height()), int(Qt::AlignLeft | Qt::AlignVCenter),
                   shownLabel);
        if (!shownDeveloper.isEmpty()) {
            // Without a label the origin starts the line itself and the separator is left out.
            const double after = lx + labelWidth + (shownLabel.isEmpty() ? 0 : dotWidth);
            if (!shownLabel.isEmpty())
                p.drawText(QRectF(lx + labelWidth, line.top(), dotWidth + 1, line.height()),
                           int(Qt::AlignLeft | Qt::AlignVCenter), dot);
            p.drawText(QRectF(after, line.top(), developerWidth + 1, line.height()),
                       int(Qt::AlignLeft | Qt::AlignVCenter), shownDeveloper);
        }
    }

    // Painted after the rows, which may have been none: a list without launch jobs still offers
    // the login items.
    const QRectF card = loginCardRect();
    if (!card.isEmpty()) {
        p.fillPath(paint::roundedRect(card, 13), paint::colour(Theme::magenta, 0.06));
        paint::strokeInside(p, card, 13, paint::colour(Theme::magenta, 0.35), 1);
        symbol(p, QRectF(card.left() + 12, card.top(), 30, card.height()), QStringLiteral("lock.fill"), 12,
               QBrush(paint::colour(Theme::magenta)), QFont::Bold);
        const QRectF button = loginButtonRect();
        // The message ends before the button, or before the small spinner that takes the button's
        // place while reading.
        const double right = button.isEmpty() ? card.right() - 12 - Spinner::smallSize : button.left();
        const QString message =
            vuzavo::text(model_.loginItems() == PerformanceLoginItems::unavailable ? "performance.loginUnavailable"
                                                                                   : "performance.loginLocked");
        p.setFont(paint::font(12, QFont::Medium));
        p.setPen(paint::white(0.8));
        paint::drawWrapped(p,
            QRectF(card.left() + 52, card.top() + 4, std::max(10.0, right - 8 - card.left() - 52), card.height() - 8),
            int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap), message);
        if (!button.isEmpty()) {
            quietButton(p, button, QStringLiteral("performance.loginShow"), QStringLiteral("lock.open.fill"),
                        button.contains(hover()));
        }
    }
}

QString PerformanceLaunchList::toolTipAt(QPointF at) const {
    if (!model_.launchLoaded()) return {};
    const auto rows = model_.visibleLaunchRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Asked before the text for the whole row, since the removal button lies inside it and
        // would otherwise be hidden by it.
        if (removable(rows[i]) && removeRect(i).contains(at)) return vuzavo::text("performance.remove");
        // A file that is no entry says what it is, also where its row has no room left to.
        if (rows[i].item && rows[i].item->notAnEntry && rowRect(i).contains(at))
            return startupNotAnEntryText(*rows[i].item->notAnEntry);
    }
    return {};
}

std::vector<PaintedList::KeyStop> PerformanceLaunchList::keyStops() const {
    // The stops follow the picture from top to bottom: for each row the switch and then the
    // removal, and the login button last.
    std::vector<KeyStop> stops;
    if (!model_.launchLoaded()) return stops;
    const auto rows = model_.visibleLaunchRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!changeable(rows[i])) continue;
        if (switchable(rows[i])) stops.push_back(stopAt(switchRect(i), scrollOffset()));
        if (removable(rows[i])) stops.push_back(stopAt(removeRect(i), scrollOffset()));
    }
    // The login items card is drawn below the rows.
    if (!loginButtonRect().isEmpty()) stops.push_back(stopAt(loginButtonRect(), scrollOffset()));
    return stops;
}

void PerformanceLaunchList::click(QPointF at) {
    if (!model_.launchLoaded()) return;
    // With no button the rectangle is empty and contains no point, so the rows are tried next.
    if (loginButtonRect().contains(at)) {
        model_.revealLoginItems();
        return;
    }
    // A copy of the rows, so the one handed to the model stays valid while the model changes its
    // own.
    const auto rows = model_.visibleLaunchRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!changeable(rows[i])) continue;
        // A press on the switch ends the search even when the row is busy and nothing is done, so
        // it cannot reach anything else.
        if (switchable(rows[i]) && paint::capsule(switchRect(i)).contains(at)) {
            // A busy switch ignores clicks.
            if (!model_.busyLaunch().contains(rows[i].id)) model_.setEnabled(rows[i], !rows[i].isEnabled);
            return;
        }
        const QRectF remove = removeRect(i);
        // The button is a circle of 26 points, so the press has to be within 13 of its centre; the
        // corners of its rectangle do not count.
        if (removable(rows[i]) && QLineF(remove.center(), at).length() <= remove.width() / 2) {
            model_.requestRemoval(rows[i]);
            return;
        }
    }
}

// MARK: Consumers

PerformanceConsumersList::PerformanceConsumersList(PerformanceModel& model, QWidget* parent)
    : PerformanceList(model, parent), busy_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, this)) {
    refresh();
}

namespace {

QFont consumerNameFont() { return paint::font(12, QFont::Medium); }
QFont consumerValueFont() { return paint::font(11.5, QFont::Medium, paint::Design::monospaced); }

// The number that both the bars and their peak are built from, so that the two are compared in one
// unit: bytes in the memory card, percent in the CPU card.
double consumerValue(const PerformanceConsumer& consumer, bool memory) {
    return memory ? double(ByteFormat::capped(consumer.memoryBytes)) : consumer.cpuPercent;
}

QString consumerValueText(const PerformanceConsumer& consumer, bool memory) {
    return memory ? ByteFormat::string(ByteFormat::capped(consumer.memoryBytes), ByteStyle::memory)
                  : PerformanceFormat::percent(consumer.cpuPercent);
}

// How full each row's bar is: its value against the card's largest.
std::vector<double> barFractions(const std::vector<PerformanceConsumer>& list, bool memory) {
    // The largest value fills its bar and the others are measured against it: 40 and 10 give 1 and
    // 0.25. When all are zero the bars stay empty, which also avoids dividing by zero.
    double peak = 0;
    for (const auto& consumer : list) peak = std::max(peak, consumerValue(consumer, memory));
    std::vector<double> fractions;
    fractions.reserve(list.size());
    for (const auto& consumer : list)
        fractions.push_back(peak > 0 ? std::clamp(consumerValue(consumer, memory) / peak, 0.0, 1.0) : 0);
    return fractions;
}

} // namespace

QRectF PerformanceConsumersList::cardRect(bool memoryCard) const {
    // An empty card keeps one row's height for the line that says so.
    auto height = [](std::size_t rows) { return headerHeight + double(std::max<std::size_t>(rows, 1)) * (1 + rowHeight) + 4; };
    // Each row counts its own height and one point for the hairline above it. The CPU height is
    // needed in either case, since the memory card starts below it.
    const double cpu = height(model_.topCPU().size());
    const double top = topPadding + (memoryCard ? cpu + cardSpacing : 0);
    return QRectF(sidePadding, top - scrollOffset(), innerWidth(),
                  memoryCard ? height(model_.topMemory().size()) : cpu);
}

double PerformanceConsumersList::contentHeight() const {
    if (!model_.hasSamples()) return 0;
    // cardRect() has the scroll offset taken off; adding it back gives a height that does not
    // change while scrolling.
    return cardRect(true).bottom() + scrollOffset() + bottomPadding;
}

QRectF PerformanceConsumersList::rowRect(bool memoryCard, std::size_t index) const {
    const QRectF card = cardRect(memoryCard);
    // Starts one point lower than its slot, below the hairline. Index 0 is valid for an empty list
    // too, where it holds the line that says so.
    return QRectF(card.left() + 13, card.top() + headerHeight + double(index) * (1 + rowHeight) + 1, card.width() - 26,
                  rowHeight);
}

double PerformanceConsumersList::quitWidth() {
    const QFont font = paint::font(11, QFont::DemiBold, paint::Design::rounded);
    // Follows the title in the current language, with the symbol, a gap and the padding, but no
    // more than 124 points so that the names keep their room.
    return std::min(124.0, paint::textWidth(vuzavo::text("performance.quit"), font) + paint::symbolBox(11) + 6 + 28);
}

QRectF PerformanceConsumersList::quitRect(bool memoryCard, std::size_t index) const {
    const QRectF row = rowRect(memoryCard, index);
    const double width = quitWidth();
    return QRectF(row.right() - width, row.center().y() - 13, width, 26);
}

namespace {

// What a row's trailing control takes: the quit button, the lock of this app's own process, or
// nothing (a process that cannot be quit here leaves the room to its name).
double controlWidth(const PerformanceConsumer& consumer, double quit) {
    // The own process is checked first, so its row gets the lock even when it has a pid to quit.
    // That takes 26 points and a gap of 10, which makes 36.
    return consumer.isSelf ? 26 + 10 : consumer.quitPID ? quit + 10 : 0.0;
}

} // namespace

// The widest control, value and name of one card, from which columns() divides up its rows.
PerformanceConsumersList::CardWidths PerformanceConsumersList::cardWidths(bool memoryCard) const {
    const auto& list = memoryCard ? model_.topMemory() : model_.topCPU();
    // Measuring shapes every name and value: once per list, not again for each paint.
    auto& measured = measured_[memoryCard ? 1 : 0];
    // The list is compared by its contents, so a new sample with the same values reuses the widths
    // and any difference measures again.
    if (measured && measured->first == list) return measured->second;
    CardWidths widths;
    widths.quit = quitWidth();
    for (const auto& consumer : list) {
        widths.control = std::max(widths.control, controlWidth(consumer, widths.quit));
        widths.value = std::max(widths.value, paint::textWidth(consumerValueText(consumer, memoryCard), consumerValueFont()));
        widths.name = std::max(widths.name, paint::textWidth(shownName(consumer.name), consumerNameFont()));
    }
    measured.emplace(list, widths);
    return widths;
}

PerformanceConsumersList::Columns PerformanceConsumersList::columns(bool memoryCard, std::size_t index) const {
    // For a single row. Loops fetch the widths once and pass them in, which spares comparing the
    // whole list for each row.
    return columns(memoryCard, index, cardWidths(memoryCard));
}

PerformanceConsumersList::Columns PerformanceConsumersList::columns(bool memoryCard, std::size_t index,
                                                                    const CardWidths& widths) const {
    const auto& list = memoryCard ? model_.topMemory() : model_.topCPU();
    // Only the left and right edges are used, and these are the same in each row, so the first one
    // will do.
    const QRectF row = rowRect(memoryCard, 0);
    Columns shown;
    shown.name = row.left() + 22 + 10;
    // The bar and the value are measured in the narrowest row, so they are alike in every row.
    const double end = row.right() - widths.control;
    // The value is never cut: its column is as wide as the card's widest value, up to 84 points
    // when there is room for that.
    double value = widths.value;
    // The names have the room first; the bar shrinks, down to a readable 24 points, and then gives
    // way, before a name is cut.
    const double room = end - shown.name;
    // What is left once the widest name, the widest value and the gap between them have their
    // room. It is negative when they do not fit together.
    double spare = room - value - 10 - widths.name;
    // A spare of 110 allows a bar of up to 100 beside its gap of 10. A spare of 30 is below 34 and
    // gives no bar at all.
    if (spare >= 24 + 10) shown.barWidth = std::min(barWidth, spare - 10);
    if (shown.barWidth > 0) spare -= shown.barWidth + 10;
    // The value column grows towards its usual width only out of what the bar left over. A widest
    // value of 60 with 30 to spare and no bar reaches 84; with nothing to spare it stays at 60.
    value = std::min(std::max(value, valueWidth), value + std::max(0.0, spare));
    // The value ends right before this row's own control, so a row without one has it at the far
    // edge. Widths are alike in all rows, positions are not.
    shown.valueRight = index < list.size() ? row.right() - controlWidth(list[index], widths.quit) : end;
    shown.valueLeft = shown.valueRight - value;
    shown.barLeft = shown.valueLeft - 10 - shown.barWidth;
    // The name takes all the room up to the bar, or up to the value when there is no bar, and with
    // it the space that a missing control leaves.
    shown.nameWidth = std::max(0.0, (shown.barWidth > 0 ? shown.barLeft : shown.valueLeft) - 10 - shown.name);
    return shown;
}

void PerformanceConsumersList::follow() {
    centre(*busy_, !model_.hasSamples(), 16);
    shownRows_ = rowLooks(); // the whole list repaints with this
}

// Lists what can be seen of each row, so that two samples can be compared by what they would paint
// instead of by their raw numbers.
std::vector<std::vector<PerformanceConsumersList::RowLook>> PerformanceConsumersList::rowLooks() const {
    std::vector<std::vector<RowLook>> cards;
    if (!model_.hasSamples()) return cards;
    for (bool memory : {false, true}) {
        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        std::vector<RowLook>& rows = cards.emplace_back();
        const CardWidths widths = cardWidths(memory);
        const std::vector<double> fractions = barFractions(list, memory);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& consumer = list[i];
            const Columns at = columns(memory, i, widths);
            // The bar is kept in quarter points: one of 50 points that is half full counts as 100.
            // A change too small to alter that number does not repaint the row.
            rows.push_back({shownName(consumer.name), consumerValueText(consumer, memory),
                            std::round(fractions[i] * at.barWidth * 4),
                            consumer.isSelf    ? 2
                            : consumer.quitPID ? 1
                                               : 0,
                            consumer.bundlePath, at});
        }
    }
    return cards;
}

// Takes over a new sample with as little painting as possible: rows that look the same are left
// alone, and only a changed number of rows goes through refresh().
void PerformanceConsumersList::showSample() {
    auto rows = rowLooks();
    // The number of cards is compared as well, because the first sample turns an empty list into
    // two cards.
    const bool sameRows = rows.size() == shownRows_.size() &&
                          std::equal(rows.begin(), rows.end(), shownRows_.begin(),
                                     [](const auto& a, const auto& b) { return a.size() == b.size(); });
    if (!sameRows) {
        // refresh() stores the new looks through follow(), so returning here does not leave the
        // old ones behind.
        refresh(); // the cards change height
        return;
    }
    for (std::size_t card = 0; card < rows.size(); ++card)
        for (std::size_t i = 0; i < rows[card].size(); ++i)
            if (!(rows[card][i] == shownRows_[card][i]))
                // With the hairline above the row.
                viewport()->update(rowRect(card == 1, i).adjusted(0, -1, 0, 0).toAlignedRect());
    // Becomes the base for the next sample; without it a row that changed once would be repainted
    // each time.
    shownRows_ = std::move(rows);
}

void PerformanceConsumersList::shownChanged(bool shown) {
    if (shown)
        model_.consumersAppeared();
    else
        model_.consumersDisappeared();
}

void PerformanceConsumersList::paint(QPainter& p) {
    if (!model_.hasSamples()) {
        // The line sits below the middle of the list; follow() lifts the spinner by 16 points to
        // stand above it.
        text(p, QRectF(0, viewport()->height() / 2.0 + 14, viewport()->width(), 20),
             vuzavo::text("performance.measuring"), paint::font(12.5, QFont::Normal), paint::secondaryText(),
             Qt::AlignCenter);
        return;
    }
    for (bool memory : {false, true}) {
        const QRectF card = cardRect(memory);
        if (card.bottom() < 0 || card.top() > viewport()->height() || !repaints(card)) continue;
        // The glass is laid under the whole card even when only some rows are due; the paint
        // event's clip limits it to those.
        cardGlass(p, card, 15, false);
        // A sample repaints only the rows it changed: the border, the header and the other rows
        // stay.
        if (!repaintsOnlyWithin(card, paint::roundedRect(card.adjusted(2, 2, -2, -2), 13))) border(p, card, 15);
        const QRectF head(card.left() + 13, card.top(), card.width() - 26, headerHeight);
        const double box = paint::symbolBox(10);
        if (repaints(head)) {
            const QRectF symbolRect(head.left(), head.center().y() - box / 2, box, box);
            drawSymbol(p, symbolRect, memory ? QStringLiteral("memorychip.fill") : QStringLiteral("cpu.fill"),
                       spectrum(symbolRect), SymbolWeight::bold);
            text(p, head.adjusted(box + 7, 0, 0, 0),
                 paint::upper(vuzavo::text(memory ? "performance.topMemory" : "performance.topCPU")),
                 paint::font(10, QFont::DemiBold, paint::Design::monospaced), paint::colour(Theme::cyan, 0.85));
        }

        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        if (list.empty()) {
            // Works because cardRect() reserves the height of one row for an empty list.
            const QRectF rect = rowRect(memory, 0);
            p.fillRect(QRectF(rect.left(), rect.top() - 1, rect.width(), 1), paint::white(0.06));
            p.setFont(consumerNameFont());
            p.setPen(paint::secondaryText());
            paint::drawWrapped(p, rect, int(Qt::AlignCenter), vuzavo::text("performance.noConsumers"));
            continue;
        }
        // Taken from the whole list before the loop, so a row passed over as out of view still
        // counts towards the peak.
        const std::vector<double> fractions = barFractions(list, memory);
        const CardWidths widths = cardWidths(memory);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QRectF rect = rowRect(memory, i);
            if (rect.bottom() < 0 || rect.top() > viewport()->height()) continue;
            if (!repaints(rect.adjusted(0, -1, 0, 0))) continue; // with the hairline above it
            const auto& consumer = list[i];
            const Columns at = columns(memory, i, widths);
            p.fillRect(QRectF(card.left() + 13, rect.top() - 1, card.width() - 26, 1), paint::white(0.06));
            appIcon(p, QRectF(rect.left(), rect.center().y() - 11, 22, 22), consumer.bundlePath,
                    QStringLiteral("gearshape.fill"), 12, QBrush(paint::white(0.45)), false);
            const QString name =
                paint::elide(shownName(consumer.name), consumerNameFont(), at.nameWidth, Qt::ElideMiddle);
            p.setFont(consumerNameFont());
            p.setPen(paint::white(0.92));
            p.drawText(QRectF(at.name, rect.top(), at.nameWidth + 1, rect.height()),
                       int(Qt::AlignLeft | Qt::AlignVCenter), name);
            if (at.barWidth > 0) {
                const double fraction = fractions[i];
                const QRectF track(at.barLeft, rect.center().y() - 2, at.barWidth, 4);
                p.setPen(Qt::NoPen);
                p.setBrush(paint::white(0.08));
                p.drawPath(paint::capsule(track));
                if (fraction > 0) {
                    // At least as wide as it is high, so a tiny share shows as a dot of 4 points.
                    // The gradient spans the whole track, so a short bar shows only its first
                    // colours.
                    const QRectF filled(track.left(), track.top(), std::max(track.height(), track.width() * fraction),
                                        track.height());
                    p.setBrush(QBrush(paint::gradient(Theme::spectrumLine(), track)));
                    p.drawPath(paint::capsule(filled));
                }
            }
            text(p, QRectF(at.valueLeft, rect.top(), at.valueRight - at.valueLeft + 1, rect.height()),
                 consumerValueText(consumer, memory), consumerValueFont(), paint::white(0.9),
                 Qt::AlignRight | Qt::AlignVCenter);
            // The same order as in controlWidth(): the lock for the own process first, then the
            // button. A row with neither left its room to the text.
            if (consumer.isSelf) {
                symbol(p, QRectF(rect.right() - 26, rect.center().y() - 13, 26, 26), QStringLiteral("lock.fill"), 10,
                       QBrush(paint::white(0.4)), QFont::Bold);
            } else if (consumer.quitPID) {
                const QRectF button = quitRect(memory, i);
                quietButton(p, button, QStringLiteral("performance.quit"), QStringLiteral("power"),
                            button.contains(hover()));
            }
        }
    }
}

QString PerformanceConsumersList::toolTipAt(QPointF at) const {
    if (!model_.hasSamples()) return {};
    for (bool memory : {false, true}) {
        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        const CardWidths widths = cardWidths(memory);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QRectF row = rowRect(memory, i);
            // The same columns that paint() uses, so the test below agrees with what was really
            // cut.
            const Columns shown = columns(memory, i, widths);
            if (list[i].isSelf && QRectF(row.right() - 26, row.center().y() - 13, 26, 26).contains(at))
                return vuzavo::text("performance.selfLocked");
            // A name too wide for its column (cut when painted) reads whole here.
            if (QRectF(shown.name, row.top(), shown.nameWidth + 1, row.height()).contains(at)) {
                const QString name = shownName(list[i].name);
                // A name that fits needs no tooltip, so the pointer over it gives an empty one.
                return paint::textWidth(name, consumerNameFont()) > shown.nameWidth ? name : QString();
            }
        }
    }
    return {};
}

std::vector<PaintedList::KeyStop> PerformanceConsumersList::keyStops() const {
    std::vector<KeyStop> stops;
    if (!model_.hasSamples()) return stops;
    for (bool memory : {false, true}) {
        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The condition matches the one in click(), so a key stop does not lead to a press
            // that does nothing.
            if (list[i].quitPID && !list[i].isSelf) stops.push_back(stopAt(quitRect(memory, i), scrollOffset()));
        }
    }
    return stops;
}

void PerformanceConsumersList::click(QPointF at) {
    if (!model_.hasSamples()) return;
    for (bool memory : {false, true}) {
        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].quitPID && !list[i].isSelf && quitRect(memory, i).contains(at)) {
                // A copy, so the consumer asked about stays the same while new samples may replace
                // the lists.
                PerformanceConsumer consumer = list[i];
                model_.requestQuit(consumer);
                return;
            }
        }
    }
}

// MARK: Health grid

namespace {

QString memoryText(std::uint64_t bytes) { return ByteFormat::string(ByteFormat::capped(bytes), ByteStyle::memory); }

// A header of a health or updates card: the symbol in the spectrum, the caption, and the
// trailing part the caller paints into the returned rectangle. The caption takes at most
// `captionRoom`.
QRectF cardHeader(QPainter& p, const QRectF& header, const QString& symbolName, const QString& titleKey,
                  double captionRoom = std::numeric_limits<double>::infinity()) {
    // The symbol's 18 points and the gap of 7 after it are counted again in headerLayout(), and
    // the two must agree.
    const QRectF frame(header.left(), header.top(), 18, header.height());
    symbol(p, frame, symbolName, 12, spectrum(frame), QFont::Bold);
    const QFont captionFont = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    const QString caption = paint::upper(vuzavo::text(titleKey));
    // One point is taken off here and given back to the rectangle below. headerLayout() includes
    // it in the caption's width, so a caption with enough room is not cut.
    const double width = std::min(paint::textWidth(caption, captionFont), captionRoom - 1);
    text(p, QRectF(frame.right() + 7, header.top(), width + 1, header.height()), caption, captionFont,
         paint::white(0.6));
    return QRectF(frame.right() + 7 + width + 4, header.top(), header.right() - frame.right() - 7 - width - 4,
                  header.height());
}

// A health card's verdict as a badge; none when nothing was measured.
struct Verdict {
    QString title;
    QColor tint;
    QString symbolName;
};
std::optional<Verdict> verdict(const PerformanceHealthCard& card) {
    // A card without a measurement still carries a level of good, which would otherwise earn it a
    // badge.
    if (!card.judged) return std::nullopt;
    switch (card.level) {
    case PerformanceLevel::good:
        return Verdict{vuzavo::text("performance.good"), paint::colour(Theme::mint), QStringLiteral("checkmark")};
    case PerformanceLevel::attention:
        return Verdict{vuzavo::text("performance.levelAttention"), paint::colour(Theme::amber),
                       QStringLiteral("exclamationmark")};
    case PerformanceLevel::critical:
        return Verdict{vuzavo::text("performance.levelCritical"), paint::colour(Theme::magenta),
                       QStringLiteral("exclamationmark")};
    }
    return std::nullopt;
}

// The caption and the verdict badge of a health card's header row. In a narrow card the badge
// gives way first and shows its symbol alone (the card's outline and colour still tell the
// level); only when even that does not fit beside it is the caption cut.
PerformanceHealthGrid::Header headerLayout(const QRectF& header, const QString& titleKey,
                                           const std::optional<Verdict>& shown) {
    constexpr double gap = 6;
    const QFont captionFont = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    const double left = header.left() + 18 + 7;
    // Measured in capitals and in the font that cardHeader() draws with; a difference would put
    // the badge over the caption.
    const double width = paint::textWidth(paint::upper(vuzavo::text(titleKey)), captionFont) + 1;
    PerformanceHealthGrid::Header layout{QRectF(left, header.top(), width, header.height()), {}, {}};
    if (!shown) return layout;
    layout.badgeTitle = shown->title;
    double badgeWidth = Badge::widthFor(shown->title, shown->symbolName);
    // In a header of 200 points the caption starts at 25. With 91 of its own, a gap of 6 and a
    // badge of 90 it would end at 212, so the badge loses its title.
    if (left + width + gap + badgeWidth > header.right()) {
        layout.badgeTitle.clear();
        badgeWidth = Badge::widthFor({}, shown->symbolName);
    }
    layout.badge = QRectF(header.right() - badgeWidth, header.center().y() - Badge::fixedHeight / 2.0, badgeWidth,
                          Badge::fixedHeight);
    // Only makes the caption narrower: with the small badge starting at 176 it could take 176 - 6
    // - 25 = 145 and so keeps its 91. In a very narrow card it goes down to zero but not below.
    layout.caption.setWidth(std::max(0.0, std::min(width, layout.badge.left() - gap - left)));
    return layout;
}

// A badge that ends at the rectangle's trailing edge, centred in its height.
void trailingBadge(QPainter& p, const QRectF& area, const QString& title, const QColor& tint,
                   const QString& symbolName) {
    const double width = Badge::widthFor(title, symbolName);
    Badge::paint(p,
                 QRectF(area.right() - width, area.center().y() - Badge::fixedHeight / 2.0, width, Badge::fixedHeight),
                 title, tint, symbolName);
}

} // namespace

PerformanceHealthGrid::PerformanceHealthGrid(PerformanceModel& model, QWidget* parent)
    : PerformanceList(model, parent), timer_(new QTimer(this)),
      waiting_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, this)),
      checking_(new Spinner(paint::colour(Theme::cyan), Spinner::smallSize, viewport())) {
    // Only set up here. The timer starts and stops in shownChanged(), so a hidden grid does not
    // measure anything.
    timer_->setInterval(int(refreshSeconds * 1000));
    connect(timer_, &QTimer::timeout, this, [this] { model_.refreshHealth(); });
    refresh();
}

bool PerformanceHealthGrid::isRefreshing() const { return timer_->isActive(); }

void PerformanceHealthGrid::shownChanged(bool shown) {
    if (shown)
        timer_->start();
    else
        timer_->stop();
}

// Builds the cards from the model's last measurement in a fixed order: disk, memory, swap,
// battery, temperature. The battery is left out on a machine without one, which moves the
// temperature up a place, so a card is better found by its title key than by its index.
std::vector<PerformanceHealthCard> PerformanceHealthGrid::cards(const PerformanceModel& model) {
    using namespace daziru::maintenance;
    std::vector<PerformanceHealthCard> cards;
    if (!model.health()) return cards;
    const PerformanceHealth& health = *model.health();

    // Without a disk reading all three figures are zero, and a total below one leaves out the bar.
    const std::int64_t total = health.disk ? health.disk->totalBytes : 0;
    const std::int64_t available = health.disk ? health.disk->availableForImportantUsageBytes : 0;
    // Held at zero, in case more space is reported free than there is in total.
    const std::int64_t diskUsed = health.disk ? std::max<std::int64_t>(total - health.disk->freeBytes, 0) : 0;
    // The figure shows what is available for important use. The bar is worked out from the used
    // and the available bytes and not from the total.
    cards.push_back({QStringLiteral("internaldrive.fill"), QStringLiteral("performance.disk"),
                     ByteFormat::string(available), vuzavo::text("performance.diskFree", {ByteFormat::string(total)}),
                     model.diskLevel(),
                     total < 1 ? std::nullopt : std::optional<double>(usedShare(double(diskUsed), double(available)))});

    // Indexed by the number of the pressure level, so the keys must stay in the order of that
    // enum.
    static const char* const pressures[] = {"performance.pressureNormal", "performance.pressureWarning",
                                            "performance.pressureCritical", "performance.unknown"};
    const std::uint64_t used = health.memoryUsedBytes.value_or(0);
    // Only a warning or critical pressure changes the level; an unknown one is shown as such but
    // counts as good.
    cards.push_back({QStringLiteral("memorychip.fill"), QStringLiteral("performance.memory"),
                     vuzavo::text(pressures[int(health.pressure)]),
                     vuzavo::text("performance.memoryUsed", {memoryText(used), memoryText(health.physicalMemoryBytes)}),
                     health.pressure == MemoryPressure::warning    ? PerformanceLevel::attention
                     : health.pressure == MemoryPressure::critical ? PerformanceLevel::critical
                                                                   : PerformanceLevel::good,
                     health.physicalMemoryBytes == 0
                         ? std::nullopt
                         : std::optional<double>(double(used) / double(health.physicalMemoryBytes))});

    const std::uint64_t swapTotal = health.swap ? health.swap->totalBytes : 0;
    const std::uint64_t swapUsed = health.swap ? health.swap->usedBytes : 0;
    // Swap is shown for information and is not judged by its size. Without any swap the bar is
    // there but empty, as zero is a real figure and no missing one.
    cards.push_back({QStringLiteral("arrow.left.arrow.right"), QStringLiteral("performance.swap"),
                     swapUsed == 0 ? vuzavo::text("performance.swapNone") : memoryText(swapUsed),
                     swapTotal == 0 ? QStringLiteral(" ") : vuzavo::text("performance.swapOf", {memoryText(swapTotal)}),
                     PerformanceLevel::good, swapTotal == 0 ? 0.0 : double(swapUsed) / double(swapTotal)});

    if (const auto& battery = health.battery) {
        const auto percent = battery->healthPercent();
        // Cycles and charge are joined by a dot when both are known. With neither, a blank takes
        // the line.
        QStringList detail;
        if (battery->cycleCount)
            detail << countText(QStringLiteral("performance.batteryCycles"), qint64(*battery->cycleCount));
        if (battery->chargePercent)
            detail << vuzavo::text("performance.batteryCharge",
                                   {QLocale().toString(qint64(*battery->chargePercent)) + QStringLiteral(" %")});
        // The text shows the health as measured and the bar stops at full: 104 percent reads "104
        // %" with a bar of 1.
        cards.push_back(
            {battery->isCharging ? QStringLiteral("battery.100percent.bolt") : QStringLiteral("battery.75percent"),
             QStringLiteral("performance.battery"),
             percent ? QLocale().toString(qint64(std::llround(*percent))) + QStringLiteral(" %")
                     : vuzavo::text("performance.unknown"),
             detail.isEmpty() ? QStringLiteral(" ") : detail.join(QStringLiteral(" \u00B7 ")), model.batteryLevel(),
             percent ? std::optional<double>(std::min(1.0, *percent / 100)) : std::nullopt});
    }

    static const char* const thermalKeys[] = {"performance.thermalNominal", "performance.thermalFair",
                                              "performance.thermalSerious", "performance.thermalCritical"};
    // Fixed bar lengths for the four levels, in the same order as the keys above; they are steps
    // and not a temperature.
    static constexpr double thermalBars[] = {0.15, 0.45, 0.75, 1.0};
    if (!health.thermal) {
        // No sensor: nothing to judge, so no verdict and an empty bar.
        PerformanceHealthCard unmeasured{QStringLiteral("thermometer.medium"), QStringLiteral("performance.thermal"),
                                         vuzavo::text("performance.thermalUnmeasured"), QStringLiteral(" "),
                                         PerformanceLevel::good, std::nullopt};
        unmeasured.judged = false;
        cards.push_back(std::move(unmeasured));
        return cards;
    }
    const int thermal = int(*health.thermal);
    cards.push_back({QStringLiteral("thermometer.medium"), QStringLiteral("performance.thermal"),
                     vuzavo::text(thermalKeys[thermal]), QStringLiteral(" "),
                     health.thermal == ThermalLevel::serious    ? PerformanceLevel::attention
                     : health.thermal == ThermalLevel::critical ? PerformanceLevel::critical
                                                                : PerformanceLevel::good,
                     thermalBars[thermal]});
    return cards;
}

std::vector<QString> PerformanceHealthGrid::cardKeys() const {
    std::vector<QString> keys;
    for (const auto& card : cards(model_)) keys.push_back(card.titleKey);
    return keys;
}

// Two columns filled row by row: index 3 is the second card of the second row. An odd last card
// leaves the place beside it empty.
QRectF PerformanceHealthGrid::cardRect(std::size_t index) const {
    const double columnWidth = std::max(10.0, (innerWidth() - spacing) / 2);
    return QRectF(sidePadding + double(index % 2) * (columnWidth + spacing),
                  topPadding + double(index / 2) * (cardHeight + spacing) - scrollOffset(), columnWidth, cardHeight);
}

void PerformanceHealthGrid::repaintCard(std::size_t index) {
    // With the room its glow takes around it.
    viewport()->update(cardRect(index).adjusted(-12, -12, 12, 12).toAlignedRect());
}

PerformanceHealthGrid::Header PerformanceHealthGrid::headerAt(std::size_t index) const {
    const auto shown = cards(model_);
    // An index past the last card gives an empty layout, so a caller may ask about one that is not
    // there on this machine.
    if (index >= shown.size()) return {};
    const QRectF inner = cardRect(index).adjusted(14, 14, -14, -14);
    return headerLayout(QRectF(inner.left(), inner.top(), inner.width(), 20), shown[index].titleKey,
                        verdict(shown[index]));
}

QRectF PerformanceHealthGrid::updatesRect() const {
    const std::size_t count = cards(model_).size();
    // Below the last row of cards, a half-filled one included: five cards take three rows.
    const double top = topPadding + std::ceil(double(count) / 2) * (cardHeight + spacing) - scrollOffset();
    const auto& updates = model_.updates();
    const std::size_t rows = updates.kind == PerformanceUpdates::Kind::found ? updates.list.size() : 0;
    // Each pending update adds 37 points: 9, a hairline of 1, 9 and a line of 18. Two of them make
    // the card 14 + 20 + 74 + 14 = 122 high.
    return QRectF(sidePadding, top, innerWidth(), 14 + 20 + double(rows) * (9 + 1 + 9 + 18) + 14);
}

double PerformanceHealthGrid::contentHeight() const {
    if (!model_.health()) return 0;
    return updatesRect().bottom() + scrollOffset() + bottomPadding;
}

void PerformanceHealthGrid::follow() {
    centre(*waiting_, !model_.health());
    const auto kind = model_.updates().kind;
    // A check that has not started looks the same as a running one, as paint() also shows one text
    // for both.
    const bool spinning =
        model_.health() && (kind == PerformanceUpdates::Kind::idle || kind == PerformanceUpdates::Kind::checking);
    checking_->setVisible(spinning);
    if (spinning) {
        const QRectF header = updatesRect().adjusted(14, 14, -14, 0);
        const QFont font = paint::font(11.5, QFont::Medium);
        const double label = paint::textWidth(vuzavo::text("performance.updatesChecking"), font);
        // The label ends at the header's trailing edge, so the spinner stands to the left of its
        // measured width with a gap of 7. The font has to be the one that paint() uses for it.
        checking_->move(int(header.right() - label - 7 - Spinner::smallSize), int(header.top() + 2));
    }
}

void PerformanceHealthGrid::paint(QPainter& p) {
    if (!model_.health()) return; // the progress indicator alone
    const auto shown = cards(model_);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRectF card = cardRect(i);
        if (card.bottom() < 0 || card.top() > viewport()->height()) continue;
        const PerformanceHealthCard& c = shown[i];
        // A card that needs attention is lit in the way a hovered card is in the other lists.
        cardGlass(p, card, 15, c.level != PerformanceLevel::good);
        paint::strokeInside(p, card, 15,
                            c.level == PerformanceLevel::critical    ? paint::colour(Theme::magenta, 0.55)
                            : c.level == PerformanceLevel::attention ? paint::colour(Theme::amber, 0.55)
                                                                     : paint::white(0.09),
                            1);
        const QRectF inner = card.adjusted(14, 14, -14, -14);
        const QRectF row(inner.left(), inner.top(), inner.width(), 20);
        const auto shownVerdict = verdict(c);
        const Header header = headerLayout(row, c.titleKey, shownVerdict);
        // The width comes from headerLayout(), so the caption stops where the badge begins.
        cardHeader(p, row, c.symbol, c.titleKey, header.caption.width());
        if (shownVerdict)
            Badge::paint(p, header.badge, header.badgeTitle, shownVerdict->tint, shownVerdict->symbolName);
        const QRectF valueRect(inner.left(), inner.top() + 20 + 10, inner.width(), 30);
        paint::withShadow(p, valueRect, paint::colour(Theme::violet, 0.7), 8, {}, [&](QPainter& q) {
            text(q, valueRect, c.value, paint::font(24, QFont::Light, paint::Design::rounded), Qt::white,
                 Qt::AlignLeft | Qt::AlignVCenter, 0.6);
        });
        text(p, QRectF(inner.left(), valueRect.bottom() + 3, inner.width(), 15), c.detail,
             paint::font(11, QFont::Normal, paint::Design::monospaced), paint::secondaryText(),
             Qt::AlignLeft | Qt::AlignVCenter, 0.7);
        const QRectF track(inner.left(), inner.bottom() - 4, inner.width(), 4);
        // Without a fraction not even the empty track is drawn, which tells an unknown figure from
        // a zero.
        if (c.fraction) {
            p.setPen(Qt::NoPen);
            p.setBrush(paint::white(0.08));
            p.drawPath(paint::capsule(track));
            const double fraction = std::clamp(*c.fraction, 0.0, 1.0);
            if (fraction > 0) {
                p.setBrush(QBrush(paint::gradient(Theme::spectrumLine(), track)));
                p.drawPath(paint::capsule(QRectF(track.left(), track.top(),
                                                 std::max(track.height(), track.width() * fraction), track.height())));
            }
        }
    }

    // The pending updates.
    const QRectF card = updatesRect();
    const auto& updates = model_.updates();
    const bool found = updates.kind == PerformanceUpdates::Kind::found;
    // Only an actual list of updates turns the card amber; a failed check leaves it plain.
    const bool any = found && !updates.list.empty();
    cardGlass(p, card, 15, any);
    paint::strokeInside(p, card, 15, any ? paint::colour(Theme::amber, 0.55) : paint::white(0.09), 1);
    const QRectF inner = card.adjusted(14, 14, -14, -14);
    const QRectF trailing = cardHeader(p, QRectF(inner.left(), inner.top(), inner.width(), 20),
                                       QStringLiteral("arrow.down.circle.fill"), QStringLiteral("performance.updates"));
    switch (updates.kind) {
    case PerformanceUpdates::Kind::idle:
    case PerformanceUpdates::Kind::checking:
        text(p, trailing, vuzavo::text("performance.updatesChecking"), paint::font(11.5, QFont::Medium),
             paint::white(0.6), Qt::AlignRight | Qt::AlignVCenter);
        break;
    case PerformanceUpdates::Kind::failed:
        trailingBadge(p, trailing, vuzavo::text("performance.updatesFailed"), paint::white(0.6),
                      QStringLiteral("wifi.slash"));
        break;
    case PerformanceUpdates::Kind::found:
        if (updates.list.empty()) {
            trailingBadge(p, trailing, vuzavo::text("performance.updatesNone"), paint::colour(Theme::mint),
                          QStringLiteral("checkmark"));
        } else {
            trailingBadge(p, trailing,
                          countText(QStringLiteral("performance.updatesCount"), qint64(updates.list.size())),
                          paint::colour(Theme::amber), QStringLiteral("exclamationmark"));
        }
        break;
    }
    double y = inner.top() + 20;
    if (!found) return;
    for (const auto& update : updates.list) {
        p.fillRect(QRectF(inner.left(), y + 9, inner.width(), 1), paint::white(0.06));
        const QRectF row(inner.left(), y + 9 + 1 + 9, inner.width(), 18);
        // Moved on before the check for visibility, because the next row is placed from here even
        // when this one is not painted.
        y = row.bottom();
        if (row.bottom() < 0 || row.top() > viewport()->height()) continue;
        double right = row.right();
        if (update.sizeKiB) {
            // KiB times 1024, saturating: tool output cannot make it wrap.
            const std::int64_t kib = std::max<std::int64_t>(0, *update.sizeKiB);
            // The largest count that still fits is the 64-bit maximum divided by 1024; anything
            // above it is shown as that maximum.
            const std::int64_t bytes = kib > std::numeric_limits<std::int64_t>::max() / 1024
                                           ? std::numeric_limits<std::int64_t>::max()
                                           : kib * 1024;
            const QString size = ByteFormat::string(bytes);
            const QFont font = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
            const double width = paint::textWidth(size, font);
            text(p, QRectF(right - width, row.top(), width + 1, row.height()), size, font, paint::white(0.85));
            // The name, version and badge share what is left of the size, with a gap of 6 before
            // it.
            right -= width + 6;
        }
        double x = row.left();
        // An update without a title goes by its label, so the row is not left blank.
        const QString name = QString::fromStdString(update.title.value_or(update.label));
        const QFont nameFont = paint::font(12.5, QFont::DemiBold);
        // The name is placed first and may take all the room, down to a floor of 10 points in a
        // very narrow card.
        const double nameWidth = std::min(paint::textWidth(name, nameFont), std::max(10.0, right - x));
        text(p, QRectF(x, row.top(), nameWidth + 1, row.height()), name, nameFont, paint::white(0.94));
        x += nameWidth + 8;
        // The version gets only what the name left over and is cut to it; when the name filled the
        // row it is left out.
        if (update.version && x < right) {
            const QFont font = paint::font(11, QFont::Normal, paint::Design::monospaced);
            const QString version = QString::fromStdString(*update.version);
            const double width = std::min(paint::textWidth(version, font), right - x);
            text(p, QRectF(x, row.top(), width + 1, row.height()), version, font, paint::secondaryText());
            x += width + 8;
        }
        if (update.requiresRestart) {
            const QString restart = vuzavo::text("performance.restartNeeded");
            // The badge is shown whole or not at all, since a cut one could not be read.
            if (x + Badge::widthFor(restart, QStringLiteral("arrow.clockwise")) <= right)
                badge(p, x, row.center().y(), restart, paint::colour(Theme::amber), QStringLiteral("arrow.clockwise"));
        }
    }
}

} // namespace vuzavo
