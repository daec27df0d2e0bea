/*
 * Builds the privacy tab as one column: an access banner if needed, a banner for each running
 * browser, a card per browser with its profiles and categories, then a card of traces. build walks
 * the model once, and y hands each block its place. Later elements lie on top, so a button or mark
 * is added after the banner or row it sits on. Painters capture copies of the values they draw,
 * while click actions keep only keys and search the model again when they run. build also records
 * where the traces card begins, which followScrollTarget needs, so the list must be laid out
 * before that is called.
 */
#include "VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"
#include "VuzavoVuzeraz/Effects/Views/AccessBanner.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace vuzavo {

using namespace daziru::privacy;
namespace pp = ProtectionPaint;

namespace {

// The margin at the left and right of the column, and the space between two blocks.
constexpr double side = 24;
constexpr double gap = 10;

// A snapshot of one row, shared by category and trace rows. It is captured by value in the paint
// function, so it stays valid when the model replaces its reports. An absent count is left out,
// while absent bytes show as a dash; a set blocked text dims the row and disables its mark.
struct DataRow {
    QString symbol;
    QString title;
    std::optional<QString> count;
    std::optional<std::int64_t> bytes;
    bool selected = false;
    std::optional<QString> blocked;
    std::optional<QString> note;
    QString blockedSymbol;
    QColor blockedTint;
};

// Lays the row out from both ends: mark and symbol from the left, amount and count from the right,
// and the title with its badges in what remains. x and right are the two moving edges.
void paintRow(QPainter& painter, const QRectF& rect, const DataRow& row) {
    bool blocked = row.blocked.has_value();
    painter.save();
    // Blocked comes before selected, so a row that is selected while its browser runs still looks
    // disabled.
    painter.setOpacity(blocked ? 0.55 : (row.selected ? 1.0 : Theme::dimmedRow));
    // Under the dimming the figures are drawn brighter, so they still read as secondary text.
    const bool dimmed = !blocked && !row.selected;
    double x = rect.left();
    double cy = rect.center().y();
    SelectionMark::paintMark(painter, QRectF(x, cy - 8.5, 17, 17),
                             row.selected && !blocked ? SelectionState::all : SelectionState::none, !blocked);
    x += 17 + 9;
    drawSymbol(painter, QRectF(x, cy - 6, 16, 12), row.symbol,
               paint::gradient(Theme::spectrumDiagonal(), QRectF(x, cy - 6, 16, 12)), SymbolWeight::semibold);
    x += 16 + 9;
    // Right side first: amount, then count. A row with nothing counted (its database cannot be
    // read) says why there instead, so its title keeps the room in a narrow list.
    double right = rect.right();
    // True only when the row has a note and neither an amount nor a count. The note then takes the
    // place of the amount and must not be drawn, or counted in the badge width, a second time
    // below.
    const bool noteTrails = row.note && !row.bytes && !row.count;
    if (noteTrails) {
        double w = Badge::widthFor(*row.note, {});
        Badge::paint(painter, QRectF(right - w, cy - Badge::fixedHeight / 2.0, w, Badge::fixedHeight), *row.note,
                     paint::white(0.6), {});
        right -= w + 9;
    } else {
        QString amount = row.bytes ? pp::bytes(*row.bytes) : QStringLiteral("\u2013");
        QFont amountFont = paint::font(10.5, QFont::Medium, paint::Design::monospaced);
        // The minimum of 62 keeps the counts of different rows in one column: with amounts up to
        // that width, each count ends 71 from the right edge. A wider amount pushes its own count
        // left.
        double amountWidth = std::max(62.0, paint::textWidth(amount, amountFont));
        pp::text(painter, QRectF(right - amountWidth, rect.top(), amountWidth, rect.height()), amount, amountFont,
                 paint::white(!row.bytes ? 0.3 : dimmed ? Theme::dimmedRowText : 0.85), Qt::AlignRight);
        right -= amountWidth + 9;
    }
    if (row.count) {
        QFont font = paint::font(10.5, QFont::Normal);
        double w = paint::textWidth(*row.count, font);
        pp::text(painter, QRectF(right - w, rect.top(), w, rect.height()), *row.count, font,
                 dimmed ? paint::white(Theme::dimmedRowText) : paint::secondaryText());
        right -= w + 9;
    }
    QFont titleFont = paint::font(11.5, QFont::Medium);
    double badges = 0;
    if (row.blocked) badges += Badge::widthFor(*row.blocked, row.blockedSymbol) + 9;
    if (row.note && !noteTrails) badges += Badge::widthFor(*row.note, {}) + 9;
    // The title gets its natural width, or less if the badges need the room. In a row 500 wide
    // with a 62 amount, a 50 count and an 80 badge, right is 370 and x is 51, so the title may
    // take 370 - 6 - 89 - 51 = 224. The inner max stops a very narrow list from giving a negative
    // width.
    double titleWidth = std::min(paint::textWidth(row.title, titleFont), std::max(0.0, right - 6 - badges - x));
    pp::text(painter, QRectF(x, rect.top(), titleWidth, rect.height()), row.title, titleFont, paint::white(0.92));
    x += titleWidth + 9;
    if (row.blocked) {
        double w = Badge::widthFor(*row.blocked, row.blockedSymbol);
        Badge::paint(painter, QRectF(x, cy - Badge::fixedHeight / 2.0, w, Badge::fixedHeight), *row.blocked,
                     row.blockedTint, row.blockedSymbol);
        x += w + 9;
    }
    if (row.note && !noteTrails) {
        double w = Badge::widthFor(*row.note, {});
        Badge::paint(painter, QRectF(x, cy - Badge::fixedHeight / 2.0, w, Badge::fixedHeight), *row.note,
                     paint::white(0.6), {});
    }
    painter.restore();
}

// What a data row says to assistive technology: its title, count, amount and badges.
QString rowLabel(const DataRow& row) {
    QStringList parts{row.title};
    if (row.count) parts << *row.count;
    if (row.bytes) parts << pp::bytes(*row.bytes);
    if (row.blocked) parts << *row.blocked;
    if (row.note) parts << *row.note;
    return parts.join(QStringLiteral(", "));
}

// The banner is a single element for assistive technology, so its label holds both the message and
// the button's words.
QString fdaLabel() {
    return text(QStringLiteral("fda.message")) + QStringLiteral(", ") + text(QStringLiteral("fda.button"));
}

void rule(QPainter& painter, const QRectF& rect, double opacity) { painter.fillRect(rect, paint::white(opacity)); }

} // namespace

ProtectionPrivacyList::ProtectionPrivacyList(ProtectionModel& model, QWidget* parent)
    : ProtectionListBase(model, parent) {}

// Uses the same trace list that build draws from, so the empty page shows exactly when neither a
// browser card nor a traces card would.
bool ProtectionPrivacyList::isEmptyState() const {
    return model().browsers().empty() && model().listedTraces().empty();
}

double ProtectionPrivacyList::build(std::vector<Element>& elements, double width) {
    ProtectionModel& m = model();
    // Cleared on every build, so that a list without a traces card does not keep the position of
    // an earlier one.
    tracesTop_.reset();
    // A width under 48 leaves no room between the margins; the content is then 0 wide, not
    // negative.
    double inner = std::max(0.0, width - 2 * side);
    if (isEmptyState()) {
        // The page is as tall as the viewport and that same height is returned, so the message
        // sits in the middle and there is nothing to scroll.
        elements.push_back({QRectF(0, 0, width, viewport()->height()),
                            [](QPainter& painter, const QRectF& rect, bool) {
                                QRectF symbol(rect.center().x() - 17, rect.center().y() - 40, 34, 34);
                                drawSymbol(painter, symbol, QStringLiteral("hand.raised.fill"),
                                           paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::regular);
                                pp::text(painter, QRectF(rect.left(), rect.center().y() + 6, rect.width(), 20),
                                         text(QStringLiteral("protection.privacyEmpty")),
                                         paint::font(14, QFont::Medium), paint::white(0.7), Qt::AlignHCenter);
                            },
                            {},
                            text(QStringLiteral("protection.privacyEmpty"))});
        return viewport()->height();
    }
    double y = 6;
    // Hands out the next full-width block and moves y past it and the gap: a banner 54 high at 6
    // puts the next block at 70. Blocks must be requested in the order they appear.
    auto next = [&](double height) {
        QRectF rect(side, y, inner, height);
        y += height + gap;
        return rect;
    };
    if (m.needsFullDiskAccess(ProtectionTab::privacy)) {
        // The whole banner is the click target; the button in it is only drawn.
        elements.push_back({next(54), pp::accessBanner, [] { AccessBanner::showUnreadableFolder(); }, fdaLabel()});
    }
    // The banners for running browsers form a loop of their own, so they all stand above the first
    // card.
    for (const BrowserReport& report : m.browsers()) {
        if (!report.isRunning) continue;
        Browser browser = report.browser;
        QRectF banner = next(54);
        bool quitting = m.quitting().count(browser) > 0;
        QString name = ProtectionText::name(browser);
        QString button = text(QStringLiteral("protection.quitBrowser"), {name});
        QFont buttonFont = paint::font(12, QFont::Medium);
        double buttonWidth = paint::textWidth(button, buttonFont) + 44;
        // Worked out here and not in the painter, because the banner's drawing and the click
        // element added after it must use the same rectangle. While the browser is quitting it
        // shrinks to 60, enough for the progress ring. The 44 added to the text width covers the
        // 29 before the text, the 10 after it and 5 to spare.
        QRectF buttonRect(banner.right() - 12 - (quitting ? 60 : buttonWidth), banner.center().y() - 14,
                          quitting ? 60 : buttonWidth, 28);
        elements.push_back(
            {banner,
             [this, browser, name, quitting, button, buttonRect, buttonFont](QPainter& painter, const QRectF& rect,
                                                                             bool) {
                 painter.setPen(Qt::NoPen);
                 painter.setBrush(paint::colour(Theme::amber, 0.08));
                 painter.drawPath(paint::roundedRect(rect, 14));
                 paint::strokeInside(painter, rect, 14, paint::colour(Theme::amber, 0.55), 1);
                 QRectF badge(rect.left() + 12, rect.center().y() - 16, 32, 32);
                 painter.setBrush(paint::colour(Theme::amber, 0.16));
                 painter.drawEllipse(badge);
                 paint::strokeInside(painter, badge, -1, paint::colour(Theme::amber, 0.6), 1);
                 drawSymbol(painter, badge.adjusted(9.5, 9.5, -9.5, -9.5), QStringLiteral("power"),
                            paint::colour(Theme::amber), SymbolWeight::bold);
                 pp::browserIcon(painter, model(), browser, QRectF(badge.right() + 11, rect.center().y() - 12, 24, 24));
                 double x = badge.right() + 11 + 24 + 11;
                 // The text stops 6 before the button, and may shrink to 0.8 of its size before it
                 // is elided.
                 pp::text(painter, QRectF(x, rect.top(), buttonRect.left() - 6 - x, rect.height()),
                          text(QStringLiteral("protection.browserOpen"), {name}), paint::font(12, QFont::Medium),
                          paint::white(0.9), Qt::AlignLeft, 0.8);
                 if (quitting) {
                     QRectF ring(buttonRect.center().x() - 8, buttonRect.center().y() - 8, 16, 16);
                     painter.setBrush(Qt::NoBrush);
                     painter.setPen(QPen(paint::colour(Theme::amber), 2));
                     // Qt counts arcs in sixteenths of a degree: this starts at twelve o'clock and
                     // runs clockwise for three quarters, leaving the upper left open.
                     painter.drawArc(ring, 90 * 16, -270 * 16);
                 } else {
                     painter.setPen(Qt::NoPen);
                     painter.setBrush(paint::white(0.08));
                     painter.drawPath(paint::capsule(buttonRect));
                     drawSymbol(painter, QRectF(buttonRect.left() + 12, buttonRect.center().y() - 5.5, 11, 11),
                                QStringLiteral("power"), paint::white(0.85), SymbolWeight::semibold);
                     pp::text(painter, buttonRect.adjusted(29, 0, -10, 0), button, buttonFont, paint::white(0.85));
                 }
             },
             {},
             text(QStringLiteral("protection.browserOpen"), {name})});
        // It has no paint function because the banner has already drawn the button. While the
        // browser is quitting the element is left out, so the request cannot be made twice from
        // here.
        if (!quitting) elements.push_back({buttonRect, {}, [this, browser] { model().quit(browser); }, button});
    }
    for (const BrowserReport& report : m.browsers()) {
        std::vector<ProfileReport> profiles = m.profiles(report);
        // One profile that needs access is enough to lock the whole card, even if the others were
        // read.
        bool locked = report.status == ScanStatus::needsFullDiskAccess ||
                      std::any_of(profiles.begin(), profiles.end(),
                                  [](const ProfileReport& p) { return p.status == ScanStatus::needsFullDiskAccess; });
        // all_of is true for an empty range, so a browser without profiles counts as empty too.
        // Locked is ruled out first, since a card that could not be read must not claim there is
        // nothing to clean.
        bool empty = !locked && std::all_of(profiles.begin(), profiles.end(),
                                            [&](const ProfileReport& p) { return m.categories(p).empty(); });
        bool listing = !locked && !empty;
        double height = 46;
        if (listing) {
            // Must add up to the steps py takes below: 33 for a profile header with its line, 32
            // for each category, then 5 at the bottom. Profiles with 3 and 0 categories give 46 +
            // 129 + 33 + 5 = 213.
            for (const ProfileReport& profile : profiles) height += 1 + 32 + 32 * double(m.categories(profile).size());
            height += 5;
        }
        QRectF cardRect = next(height);
        // Entries deleted in place count as entries: a browser holding only those is not "0 bytes".
        // Nothing counted (every database damaged): a dash, as its rows show.
        const ProtectionFigures figures = m.figures(report);
        QString total = figures == ProtectionFigures{} ? QStringLiteral("\u2013") : pp::figure(figures);
        if (const QString entries = pp::figureDetail(figures); !entries.isEmpty())
            total += QStringLiteral(" \u00B7 ") + entries;
        Browser browser = report.browser;
        bool running = report.isRunning;
        // The card and its header are one element without an action; the profile marks and rows
        // follow and lie on top of it.
        elements.push_back(
            {cardRect,
             [this, browser, running, locked, empty, total](QPainter& painter, const QRectF& rect, bool) {
                 painter.save();
                 // A browser with nothing to clean steps back; its note still reads.
                 constexpr double stepsBack = 0.7;
                 painter.setOpacity(empty ? stepsBack : 1);
                 pp::card(painter, rect, locked ? paint::colour(Theme::magenta, 0.35) : paint::white(0.09));
                 QRectF header(rect.left() + 13, rect.top(), rect.width() - 26, 46);
                 pp::browserIcon(painter, model(), browser, QRectF(header.left(), header.center().y() - 15, 30, 30));
                 double x = header.left() + 40;
                 QFont nameFont = paint::font(13.5, QFont::DemiBold);
                 QFont totalFont = paint::font(12.5, QFont::Medium, paint::Design::monospaced);
                 QString name = ProtectionText::name(browser);
                 // The name gives way to its badge and the figure on the right, however long the figure reads.
                 const QString open = text(QStringLiteral("protection.badgeOpen"));
                 const double badge = running ? Badge::widthFor(open, QStringLiteral("circle.fill")) + 10 : 0;
                 // The room kept free beside the name. The 40 is the name's own indent, and 16
                 // separates the badge from the figure. With a total 220 wide and a badge of 60
                 // plus its 10 gap this is 346: the name ends by 306 from the right, the badge by
                 // 236, and the figure starts at 220.
                 double trailing =
                     locked || empty ? 200 : std::max(200.0, 40 + paint::textWidth(total, totalFont) + 16 + badge);
                 double w = pp::text(painter, QRectF(x, header.top(), header.width() - trailing, header.height()),
                                     name, nameFont, paint::white(0.95));
                 x += w + 10;
                 if (running) {
                     double bw = badge - 10;
                     Badge::paint(painter, QRectF(x, header.center().y() - 8, bw, Badge::fixedHeight), open,
                                  paint::colour(Theme::amber), QStringLiteral("circle.fill"));
                 }
                 if (locked) {
                     QString title = text(QStringLiteral("card.locked"));
                     double bw = Badge::widthFor(title, QStringLiteral("lock.fill"));
                     Badge::paint(painter, QRectF(header.right() - bw, header.center().y() - 8, bw, Badge::fixedHeight),
                                  title, paint::colour(Theme::magenta), QStringLiteral("lock.fill"));
                 } else if (empty) {
                     // The painter's opacity multiplies this colour's alpha, so dividing by
                     // stepsBack first cancels it out and the note ends at the normal secondary
                     // strength while the rest of the card fades.
                     pp::text(painter, header, text(QStringLiteral("protection.profileEmpty")),
                              paint::font(11, QFont::Normal), paint::white(Theme::secondaryText / stepsBack),
                              Qt::AlignRight);
                 } else {
                     pp::text(painter, header, total, totalFont, paint::white(0.92), Qt::AlignRight);
                 }
                 painter.restore();
             },
             {}});
        {
            // Follows the same choice as the painted header: locked, then empty, then the total.
            // It is set after the push because it is put together from several parts.
            QStringList label{ProtectionText::name(browser)};
            if (running) label << text(QStringLiteral("protection.badgeOpen"));
            label << (locked  ? text(QStringLiteral("card.locked"))
                      : empty ? text(QStringLiteral("protection.profileEmpty"))
                              : total);
            elements.back().label = label.join(QStringLiteral(", "));
        }
        // Such a card was given the header's height alone, so rows added here would run into the
        // next block.
        if (!listing) continue;
        double py = cardRect.top() + 46;
        double left = cardRect.left() + 13;
        double rowWidth = cardRect.width() - 26;
        bool showsName = profiles.size() > 1;
        for (const ProfileReport& profile : profiles) {
            std::vector<CategoryReport> categories = m.categories(profile);
            // A lone profile without a display name gets the default wording; with several
            // profiles, each needs its own name to be told apart.
            bool named = showsName || profile.profile.displayName.has_value();
            QString profileName =
                named ? ProtectionText::name(profile.profile) : text(QStringLiteral("protection.profileDefault"));
            // A running browser shows an empty, disabled mark whatever the model has selected, in
            // step with its blocked rows.
            SelectionState state = running ? SelectionState::none : m.selection(profile);
            bool enabled = !running && !categories.empty();
            QRectF header(left, py + 1, rowWidth, 32);
            // Decoration only: the clickable mark is the next element. The label is filled just
            // for an empty profile, which has no mark to carry its name.
            elements.push_back(
                {QRectF(left, py, rowWidth, 33),
                 [state, enabled, profileName, empty = categories.empty()](QPainter& painter, const QRectF& rect,
                                                                           bool) {
                     rule(painter, QRectF(rect.left(), rect.top(), rect.width(), 1), 0.06);
                     QRectF row(rect.left(), rect.top() + 1, rect.width(), 32);
                     double cy = row.center().y();
                     SelectionMark::paintMark(painter, QRectF(row.left(), cy - 8.5, 17, 17), state, enabled);
                     QRectF glyph(row.left() + 25, cy - 5.5, 12, 11);
                     drawSymbol(painter, glyph, QStringLiteral("person.crop.circle.fill"),
                                paint::gradient(Theme::spectrumDiagonal(), glyph), SymbolWeight::semibold);
                     QFont font = paint::font(11.5, QFont::DemiBold);
                     double w = pp::text(painter, QRectF(row.left() + 45, row.top(), row.width() - 160, row.height()),
                                         profileName, font, paint::white(0.75));
                     double x = row.left() + 45 + w + 8;
                     double end = row.right();
                     if (empty) {
                         QString none = text(QStringLiteral("protection.profileEmpty"));
                         QFont small = paint::font(10.5, QFont::Normal);
                         double nw = paint::textWidth(none, small);
                         pp::text(painter, QRectF(end - nw, row.top(), nw, row.height()), none, small,
                                  paint::secondaryText());
                         // The line after the name stops 8 short of the note. The max below drops
                         // the line when name and note leave no space, where the width would be
                         // negative.
                         end -= nw + 8;
                     }
                     QLinearGradient fade(x, 0, end, 0);
                     fade.setColorAt(0, paint::white(0.14));
                     fade.setColorAt(1, paint::white(0));
                     painter.fillRect(QRectF(x, cy, std::max(0.0, end - x), 1), fade);
                 },
                 {},
                 categories.empty()
                     ? profileName + QStringLiteral(", ") + text(QStringLiteral("protection.profileEmpty"))
                     : QString()});
            if (enabled) {
                // Only the 17 wide mark takes the click, not the whole header. It is given the
                // profile's name as its label.
                elements.push_back({QRectF(left, py + 1, 17, 32),
                                    {},
                                    [this, key = profile.id()] {
                                        // The profile is looked up by id because the report seen
                                        // during the build may be gone by the time of the click.
                                        // No match does nothing. Returning straight after toggle
                                        // keeps the loop from going on over reports that the
                                        // toggle may have changed.
                                        for (const BrowserReport& b : model().browsers()) {
                                            for (const ProfileReport& p : b.profiles) {
                                                if (p.id() == key) return model().toggle(p);
                                            }
                                        }
                                    },
                                    profileName});
            }
            py += 33;
            for (const CategoryReport& category : categories) {
                DataRow row;
                row.symbol = pp::categorySymbol(category.category);
                row.title = ProtectionText::title(category.category);
                row.count = ProtectionText::count(category.itemCount);
                // Entries deleted in place free no bytes to speak of: the row counts them only.
                if (category.size > 0 && !ProtectionModel::clearsInPlace(category)) row.bytes = category.size;
                // The selection is keyed by profile and category together, so the same category in
                // another profile is a separate choice.
                row.selected = m.selection().categories().count({profile.id(), category.category}) > 0;
                if (running) row.blocked = text(QStringLiteral("protection.badgeBlocked"));
                // Independent of blocked: a row can carry both. With no count or amount, this note
                // moves to the right edge in paintRow.
                if (category.status == ScanStatus::unreadable)
                    row.note = text(QStringLiteral("protection.badgeUnreadable"));
                row.blockedSymbol = QStringLiteral("power");
                row.blockedTint = paint::colour(Theme::amber);
                elements.push_back(
                    {QRectF(left, py, rowWidth, 32),
                     [row](QPainter& painter, const QRectF& rect, bool) { paintRow(painter, rect, row); },
                     [this, key = profile.id(), category = category.category] {
                         // Checked again at click time, because a blocked row keeps its action and
                         // the model may have become busy, or the browser been started, since the
                         // list was built.
                         if (model().isBusy() || model().runningBrowsers().count(key.browser)) return;
                         for (const BrowserReport& b : model().browsers()) {
                             for (const ProfileReport& p : b.profiles) {
                                 if (p.id() == key) return model().toggle(p, category);
                             }
                         }
                     },
                     rowLabel(row)});
                // A blocked row reports no state at all, which marks it as not selectable, rather
                // than as unchecked.
                elements.back().checked = row.blocked ? std::nullopt : std::optional<bool>(row.selected);
                py += 32;
            }
        }
    }
    const std::vector<TraceReport>& traces = m.listedTraces();
    if (!traces.empty()) {
        // Each trace takes 33, its dividing line included, so four traces give 46 + 132 + 5 = 183.
        // The loop below has to step by the same 33.
        double height = 46 + 33 * double(traces.size()) + 5;
        QRectF cardRect = next(height);
        // Kept in content coordinates for followScrollTarget, which uses it as the scroll bar's
        // value.
        tracesTop_ = cardRect.top();
        std::int64_t total = 0;
        // Sums all listed traces, including those that can only be viewed, so the header can show
        // more than the selectable rows add up to.
        for (const TraceReport& trace : traces) total += trace.size();
        elements.push_back(
            {cardRect,
             [total](QPainter& painter, const QRectF& rect, bool) {
                 pp::card(painter, rect, paint::white(0.09));
                 QRectF header(rect.left() + 13, rect.top(), rect.width() - 26, 46);
                 QRectF glyph(header.left() + 7, header.center().y() - 8, 16, 16);
                 drawSymbol(painter, glyph, QStringLiteral("clock.arrow.circlepath"),
                            paint::gradient(Theme::spectrumDiagonal(), glyph), SymbolWeight::semibold);
                 pp::text(painter, QRectF(header.left() + 40, header.top(), header.width() - 160, header.height()),
                          text(QStringLiteral("protection.traces")), paint::font(13.5, QFont::DemiBold),
                          paint::white(0.95));
                 pp::text(painter, header, pp::bytes(total),
                          paint::font(12.5, QFont::Medium, paint::Design::monospaced), paint::white(0.92),
                          Qt::AlignRight);
             },
             {},
             text(QStringLiteral("protection.traces")) + QStringLiteral(", ") + pp::bytes(total)});
        double py = cardRect.top() + 46;
        for (const TraceReport& trace : traces) {
            DataRow row;
            bool locked = trace.status == ScanStatus::needsFullDiskAccess;
            row.symbol = pp::traceSymbol(trace.category);
            row.title = ProtectionText::title(trace.category);
            // A locked trace gets no count, since a number here would read as a real result; its
            // badge gives the reason instead.
            if (!locked) row.count = ProtectionText::count(trace, m.thumbnailFiles());
            if (trace.size() >= 1) row.bytes = trace.size();
            row.selected = m.selection().traces().count(trace.category) > 0;
            if (locked) {
                row.blocked = text(QStringLiteral("card.locked"));
                row.blockedSymbol = QStringLiteral("lock.fill");
                row.blockedTint = paint::colour(Theme::magenta);
            } else {
                // A trace that was read but cannot be selected uses the same blocked field as a
                // locked one, so it is dimmed and its mark disabled, with an eye for its symbol.
                // For a selectable trace blocked stays unset, and the symbol and tint are not
                // used.
                if (!ProtectionModel::isSelectable(trace))
                    row.blocked = text(QStringLiteral("protection.badgeInfoOnly"));
                row.blockedSymbol = QStringLiteral("eye.fill");
                row.blockedTint = paint::white(0.6);
            }
            QRectF rect(cardRect.left() + 13, py, cardRect.width() - 26, 33);
            elements.push_back({rect,
                                [row](QPainter& painter, const QRectF& r, bool) {
                                    // The divider takes the top point of the 33, which leaves
                                    // paintRow the same 32 high row that categories have.
                                    rule(painter, QRectF(r.left(), r.top(), r.width(), 1), 0.06);
                                    paintRow(painter, QRectF(r.left(), r.top() + 1, r.width(), 32), row);
                                },
                                [this, category = trace.category] {
                                    if (model().isBusy()) return;
                                    // Finds the trace again by category and asks again whether it
                                    // is selectable, so a click on a locked or view-only row ends
                                    // without a change.
                                    for (const TraceReport& t : model().listedTraces()) {
                                        if (t.category == category && ProtectionModel::isSelectable(t))
                                            return model().toggle(t);
                                    }
                                },
                                rowLabel(row)});
            elements.back().checked = row.blocked ? std::nullopt : std::optional<bool>(row.selected);
            py += 33;
        }
    }
    // y already includes the gap after the last block; it is swapped for a bottom margin of 24. A
    // single card 213 high leaves y at 229, and the content height is 243.
    return y - gap + 24;
}

// Carries out a pending request to bring the traces card to the top of the view. Other targets are
// left in the model untouched.
void ProtectionPrivacyList::followScrollTarget() {
    if (model().scrollTarget() != "traces") return;
    // Cleared before the check for a card, so a request is used up even when there are no traces
    // and cannot cause a scroll at some later rebuild.
    model().clearScrollTarget();
    if (!tracesTop_) return;
    int target = int(*tracesTop_);
    if (Motion::reduced()) {
        // With reduced motion the list jumps straight there. The scroll bar limits the value to
        // its range, so a card near the end stops short of the top.
        verticalScrollBar()->setValue(target);
        return;
    }
    // An earlier run has to stop first, or two animations would set the scroll bar in turn.
    if (scrolling_) scrolling_->stop();
    auto* animation = new QVariantAnimation(this);
    // Starts from the present position, so a run that replaces an unfinished one goes on from
    // where the list stands.
    animation->setStartValue(verticalScrollBar()->value());
    animation->setEndValue(target);
    animation->setDuration(400);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    scrolling_ = animation;
    // The animation deletes itself when it ends or is stopped, so scrolling_ must not be used as
    // its owner, nor be followed once the object is gone.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vuzavo
