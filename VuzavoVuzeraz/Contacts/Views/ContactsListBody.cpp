/*
 * Shows a long list while measuring and drawing little more than what is in view. refresh()
 * rebuilds the entries from the model, with an estimated height for group cards; measureInView()
 * then swaps in true heights near the view and moves the scroll bar so that what the user sees
 * stands still. Painting uses kept pictures for cards at rest and draws the others directly.
 * Clicks and keys build the card under them again to find its targets. The anchor has to be noted
 * after each scroll or measurement, since the next refresh() restores the position from it, and
 * measuring_ keeps nested scroll events out meanwhile.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"

#include "VuzavoVuzeraz/Contacts/ContactFormat.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactGroupCard.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Contacts/Views/MemberCard.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QBackingStore>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vuzavo {

using daziru::contacts::ContactIssueKind;
using daziru::contacts::DuplicateGroup;

namespace {
constexpr double fuseSeconds = 0.5;
constexpr double reducedFuseSeconds = 0.2;
} // namespace

ContactsListBody::ContactsListBody(ContactsModel& model, QWidget* parent)
    : PaintedList(parent), model_(model), fuseTimer_(new QTimer(this)), scrollHook_(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    clock_.start();
    // About 60 steps a second. The same timer drives the merge drawing and the cards that come and
    // go; stepFuse() stops it when nothing moves.
    fuseTimer_->setInterval(16);
    connect(fuseTimer_, &QTimer::timeout, this, &ContactsListBody::stepFuse);
    scrollHook_->setSingleShot(true);
    scrollHook_->setInterval(500);
    connect(scrollHook_, &QTimer::timeout, this, [this] {
        const auto card = model_.scrollTarget();
        // The target is read when the timer fires, not when it was started, so one withdrawn in
        // between causes no jump.
        if (!card || showsIssues()) return;
        const auto& groups = model_.groups();
        for (std::size_t e = 0; e < entries_.size(); ++e) {
            const auto& members = groups[entries_[e].index].memberIdentifiers;
            if (std::find(members.begin(), members.end(), *card) == members.end()) continue;
            {
                // setValue() leads to scrollContentsBy(), which would measure and note an anchor
                // halfway through. The flag holds that off until the bar stands at the card;
                // measureInView(e) below then measures with this card as the fixed point.
                const QScopedValueRollback hold(measuring_, true);
                measureOne(e);
                verticalScrollBar()->setValue(int(std::round(entries_[e].top)));
            }
            measureInView(e);
            noteAnchor();
            return;
        }
    });
    // Laid out by the first refresh of the list that holds it.
}

// Mouse clicks and key activation both pass through this gate; scrolling and moving the focus do
// not.
bool ContactsListBody::acting() const { return model_.phase().kind == ContactsPhase::Kind::ready; }

double ContactsListBody::cardWidth() const { return std::max(0.0, viewport()->width() - 2 * sidePadding); }

// The order matters: what stood in view is noted before the entries go, the entries are laid out
// before the bar moves, and the bar has its final value before the transitions learn how far the
// view shifted. Focus comes last because its limits depend on the new entries.
void ContactsListBody::refresh() {
    // The first call counts as a change of tab, so no anchor or animation is carried over from an
    // empty list.
    const bool tabChanged = !tabKnown_ || tab_ != model_.tab();
    tab_ = model_.tab();
    tabKnown_ = true;
    const auto& groups = model_.groups();

    // The merge drawing: a group that became fused starts its clock.
    for (auto it = fuseStarts_.begin(); it != fuseStarts_.end();)
        it = model_.fused().count(it->first) ? std::next(it) : fuseStarts_.erase(it);
    // emplace() leaves an existing start time alone, so a refresh during the drawing does not
    // start it again. A group that is no longer fused was erased above and would start afresh.
    for (const std::string& id : model_.fused())
        if (fuseStarts_.emplace(id, clock_.elapsed() / 1000.0).second && !fuseTimer_->isActive()) fuseTimer_->start();

    // What showed before: the card the view keeps in its place, or the list's end.
    QScrollBar* bar = verticalScrollBar();
    // A list that fits has value and maximum both 0; asking for a value above 0 keeps it from
    // counting as scrolled to its end.
    const int before = bar->value();
    const bool atEnd = before > 0 && before >= bar->maximum();
    const std::optional<Anchor> anchor = tabChanged ? std::nullopt : std::move(anchor_);
    // Moving from an optional leaves it engaged with a moved-from value, so it has to be emptied
    // explicitly.
    anchor_.reset();

    entries_.clear();
    // Any change in the model may alter how a card looks, so no picture outlives a refresh. Their
    // memory goes to the spares.
    forgetPictures();
    if (showsIssues()) {
        issues_ = contacts_look::sortedIssues(model_);
        // Issue rows share one fixed height and count as measured from the start, which makes
        // measureInView() return at once.
        entries_.resize(issues_.size(), Entry{0, 0, issueHeight, true});
        for (std::size_t i = 0; i < issues_.size(); ++i) entries_[i].index = i;
        measured_ = entries_.size();
        tallest_ = issueHeight;
    } else {
        issues_.clear();
        // Cards not yet measured take the estimate: nothing else of them is read (the model lists
        // the tab's groups that have a plan), so a long list costs little more than a short one.
        const auto& listed = model_.listed(tab_);
        estimate_ = estimatedHeight();
        entries_.resize(listed.size(), Entry{0, 0, estimate_, false});
        for (std::size_t i = 0; i < listed.size(); ++i) entries_[i].index = listed[i];
        measured_ = 0;
        tallest_ = std::max(estimate_, ContactGroupCard::leastHeight(false));
    }
    if (entries_.empty()) tallest_ = 0;
    layOutFrom(0);
    if (!showsIssues() && !entries_.empty()) {
        std::optional<std::size_t> keep;
        {
            const QScopedValueRollback hold(measuring_, true);
            // QScrollBar clamps a value to its range, so the new height is passed on before the
            // bar is moved. The flag keeps the scroll events this causes from measuring too early.
            setContentHeight(contentHeight_);
            if (atEnd) {
                bar->setValue(bar->maximum());
            } else if (anchor && before > 0) {
                // The card that stood first in view stands where it stood; gone, the one that took
                // its place does.
                std::size_t found = entries_.size();
                for (std::size_t e = 0; e < entries_.size() && found == entries_.size(); ++e)
                    if (groups[entries_[e].index].id == anchor->id) found = e;
                // If the anchor card is gone, its old index is used, cut to the list: index 7 in a
                // list that now has 5 entries becomes 4.
                keep = found < entries_.size() ? found : std::min(anchor->entry, entries_.size() - 1);
                measureOne(*keep);
                // The offset is negative for a card partly scrolled out. With offset -20 and a new
                // top of 1000 the bar goes to 1020, and the card again begins 20 points above the
                // view.
                bar->setValue(int(std::lround(entries_[*keep].top - anchor->offset)));
            }
        }
        measureInView(keep);
    }
    setContentHeight(contentHeight_);
    if (showsIssues()) {
        entering_.clear();
        leaving_.clear();
        shown_.clear();
    } else {
        // The second argument is how far the view moved, which keeps leaving cards at their place
        // on the screen.
        startTransitions(!tabChanged, bar->value() - before);
    }
    noteAnchor();

    if (tabChanged) {
        focus_ = hasFocus() && !entries_.empty() ? Stop{0, 0} : Stop{};
        // A list still hidden gets its scroll hook from showEvent().
        if (isVisible()) startScrollHook();
    } else if (focus_.entry >= 0) {
        if (entries_.empty()) {
            focus_ = {};
        } else {
            // The list or the focused card may have shrunk. The entry is limited first, because
            // the number of targets is asked of the entry that results.
            focus_.entry = std::min(focus_.entry, int(entries_.size()) - 1);
            focus_.target = std::min(focus_.target, targetCount(std::size_t(focus_.entry)) - 1);
        }
    }
    viewport()->update();
}

// Draws a made-up group once, in a later turn of the event loop, to have work and memory ready
// before real cards show. Passing this as context lets Qt drop the call if the list is destroyed
// first.
void ContactsListBody::prepare() {
    if (prepared_) return;
    prepared_ = true;
    QTimer::singleShot(0, this, [this] {
        using namespace daziru::contacts;
        ContactSnapshot a;
        a.identifier = "prepare-a";
        a.givenName = "Anna";
        a.familyName = "Beispiel";
        a.organizationName = "Studio";
        a.phoneNumbers = {{"_$!<Mobile>!$_", "+43 664 1000000"}};
        a.emailAddresses = {{"_$!<Home>!$_", "anna@example.org"}};
        a.birthday = ContactDate{1980, 3, 14};
        // The second member has the same phone number in another form, but another given name,
        // organisation and birthday.
        ContactSnapshot b = a;
        b.identifier = "prepare-b";
        b.givenName = "A.";
        b.organizationName = "Studio GmbH";
        b.phoneNumbers = {{"_$!<Mobile>!$_", "0664 1000000"}};
        b.birthday = ContactDate{1981, 3, 14};
        DuplicateGroup group;
        group.id = "prepare";
        group.memberIdentifiers = {a.identifier, b.identifier};
        group.reasons = {DuplicateReason::sharedPhone, DuplicateReason::differentNamesSameNumber};
        group.sharedPhoneNumbers = {"+436641000000"};
        const MergeSuggestion suggestion = MergePlanner(model_.normalizer()).suggestion(group.id, {a, b});
        // At the width the cards will have: the viewport of a list not shown yet is laid out only
        // when it shows, the list itself already is.
        const double wide = std::max(0.0, contentsRect().width() - 2 * sidePadding);
        const double drawn = wide > 0 ? wide : 600;
        // The card keeps references to the group and the suggestion, so both are locals that
        // outlive it here.
        const ContactGroupCard card(model_, group, suggestion, drawn, {});
        // The pictures of the first filled frame are made in memory taken now: fresh memory
        // faults in page by page as it is first cleared, which took longer than drawing the cards.
        const double ratio = devicePixelRatioF();
        // Width and rounding match what paintEvent() asks for, since takeSpare() wants the exact
        // width. Twice the card's height leaves room for taller cards.
        const QSize pixels(int(std::lround(drawn * ratio)), int(std::ceil(2 * card.height() * ratio)));
        for (std::size_t made = 0; made < picturesPerPaint; ++made) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            if (made == 0) {
                image.setDevicePixelRatio(ratio);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                card.paint(painter, {});
            }
            // With no width known the drawing used 600 points, a width that would hardly match
            // later, so that memory is not kept.
            if (wide > 0) spare(std::move(image));
        }
    });
}

double ContactsListBody::now() const { return clock_.elapsed() / 1000.0; }

// Runs from 0 to 1 and slows toward the end: halfway through the time it returns 1 - 0.5 * 0.5 *
// 0.5 = 0.875. A length of zero counts as finished and avoids the division.
double ContactsListBody::progress(const Transition& transition, double now) {
    if (!(transition.seconds > 0)) return 1;
    const double t = std::clamp((now - transition.start) / transition.seconds, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t) * (1 - t); // eased out
}

bool ContactsListBody::isMoving() const { return fuseTimer_->isActive(); }

bool ContactsListBody::transitionsMoving() const {
    const double at = now();
    for (const auto& [id, transition] : entering_)
        if (progress(transition, at) < 1) return true;
    for (const Leaving& leaving : leaving_)
        if (progress(leaving.transition, at) < 1) return true;
    return false;
}

// Compares the cards last painted in view with the new entries. Those missing now go to leaving_,
// and those in view that the model reports as arrived go to entering_. With no animation nothing
// new starts, but transitions under way go on.
void ContactsListBody::startTransitions(bool sameTab, double shift) {
    const auto animation = model_.animation();
    // Only a change the model animates moves cards (a spring's response stands for its length),
    // and none under reduced motion.
    const double seconds = animation && sameTab && isVisible() && !Motion::reduced() ? animation->duration : 0;
    const double at = now();
    std::erase_if(entering_, [&](const auto& entry) { return progress(entry.second, at) >= 1; });
    std::erase_if(leaving_, [&](const Leaving& leaving) { return progress(leaving.transition, at) >= 1; });
    // Tops are in content coordinates. If the view moved from 300 to 250, the shift is -50: a card
    // at 500 goes to 450 and still stands 200 points below the view's top.
    for (Leaving& leaving : leaving_) leaving.top += shift;
    // Only the few cards that may leave or come back are looked for among the listed ones.
    if (seconds > 0 || !leaving_.empty()) {
        std::unordered_set<std::string_view> sought;
        for (const Leaving& leaving : leaving_) sought.insert(leaving.group.id);
        if (seconds > 0)
            for (const Shown& card : shown_) sought.insert(card.group.id);
        // These views point at ids inside the model's groups, not into leaving_, whose elements
        // are moved by the erase below.
        std::unordered_set<std::string_view> listed;
        for (const Entry& entry : entries_) {
            const std::string& id = model_.groups()[entry.index].id;
            if (sought.count(id)) listed.insert(id);
        }
        // A card that is listed again stops leaving.
        std::erase_if(leaving_, [&](const Leaving& leaving) { return listed.count(leaving.group.id) > 0; });
        // Cards that were painted and are gone leave from where they stood.
        if (seconds > 0)
            for (const Shown& card : shown_)
                if (!listed.count(card.group.id))
                    leaving_.push_back({card.group, card.suggestion, card.top + shift, {at, seconds}});
    }
    if (seconds > 0) {
        // Cards in view that the change brought in come in.
        const double top = scrollOffset();
        const double bottom = top + viewport()->height();
        const auto& groups = model_.groups();
        // Starts at the first entry in view and ends at the view's lower edge, so arrivals further
        // away get no transition that nobody would see.
        for (std::size_t e = firstEntryBelow(top); e < entries_.size() && entries_[e].top <= bottom; ++e) {
            const std::string& id = groups[entries_[e].index].id;
            if (model_.hasArrived(id)) entering_[id] = {at, seconds};
        }
    }
    // The next whole paint fills this again. Were it kept, a second refresh before that paint
    // would send the same cards off twice.
    shown_.clear();
    if ((!entering_.empty() || !leaving_.empty()) && !fuseTimer_->isActive()) fuseTimer_->start();
}

void ContactsListBody::startScrollHook() {
    scrollHook_->stop();
    if (model_.scrollTarget()) scrollHook_->start();
}

// Runs after the base class, and covers what a refresh() of the hidden list left out: measuring
// for the view as it is shown, and the scroll hook.
void ContactsListBody::showEvent(QShowEvent* event) {
    PaintedList::showEvent(event);
    measureInView();
    noteAnchor();
    startScrollHook();
}

void ContactsListBody::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    // The pictures belong to the old width and are dropped outright instead of being spared. The
    // entries stay as they are, because a card's height does not depend on its width.
    pictures_.clear();
    // Those made for another width (a list shown for the first time gets the width it had).
    const int pixels = int(std::lround(cardWidth() * devicePixelRatioF()));
    std::erase_if(spares_, [&](const QImage& image) { return image.width() != pixels; });
    setContentHeight(contentHeight_);
    measureInView();
    noteAnchor();
}

void ContactsListBody::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    // This scroll comes from a measurement that is itself moving the bar. Its caller measures and
    // notes the anchor when done.
    if (measuring_) return;
    measureInView();
    noteAnchor();
}

// Relies on the group having a plan, which the model's listed groups have.
double ContactsListBody::cardHeight(const std::string& group) const {
    return ContactGroupCard::height(model_.suggestions().at(group), model_.fused().count(group) > 0);
}

double ContactsListBody::estimatedHeight() const {
    // The mean of a few cards spread over the list, so that the scroll range comes out near its
    // true size without measuring the rest.
    constexpr std::size_t samples = 24;
    const auto& listed = model_.listed(tab_);
    if (listed.empty()) return ContactGroupCard::leastHeight(false);
    // Samples start half a step in, to spread evenly: 240 cards give step 10 and the indices 5, 15
    // and so on up to 235, which makes 24. Below 48 cards the step is 1 and each is measured. At
    // least one sample is taken, so the division is sound.
    const std::size_t step = std::max<std::size_t>(1, listed.size() / samples);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = step / 2; i < listed.size(); i += step, ++count) {
        sum += cardHeight(model_.groups()[listed[i]].id);
    }
    return sum / double(count);
}

// Returns whether the height differs from the one laid out so far. On true the tops below are out
// of date, and the caller has to lay them out again.
bool ContactsListBody::measureEntry(std::size_t e) {
    Entry& entry = entries_[e];
    if (entry.measured) return false;
    entry.measured = true;
    ++measured_;
    const double height = cardHeight(model_.groups()[entry.index].id);
    tallest_ = std::max(tallest_, height);
    if (height == entry.height) return false;
    entry.height = height;
    return true;
}

void ContactsListBody::measureOne(std::size_t e) {
    if (measureEntry(e)) layOutFrom(e + 1);
}

// Takes the entries before first as correct and goes on from the last of them. With first equal to
// the number of entries it only works out the content height, where the gap after the last entry
// gives way to the bottom padding.
void ContactsListBody::layOutFrom(std::size_t first) {
    double y = first == 0 ? topPadding : entries_[first - 1].top + entries_[first - 1].height + spacing;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        entries_[i].top = y;
        y += entries_[i].height + spacing;
    }
    contentHeight_ = entries_.empty() ? 0 : y - spacing + bottomPadding;
}

// Measures from first down to bottom, setting each top as it goes because heights above may just
// have changed. The result says whether something was measured for the first time, not whether a
// height changed; measureInView() uses it to know when to stop.
bool ContactsListBody::measureDown(std::size_t first, double bottom) {
    bool measured = false, changed = false;
    double y = entries_[first].top;
    std::size_t e = first;
    for (; e < entries_.size() && y <= bottom; ++e) {
        entries_[e].top = y;
        measured = measured || !entries_[e].measured;
        // measureEntry() stands first so that || cannot skip the call once changed is true. The
        // line above has to read the flag before this call sets it.
        changed = measureEntry(e) || changed;
        y += entries_[e].height + spacing;
    }
    if (changed) layOutFrom(e);
    return measured;
}

void ContactsListBody::measureInView(std::optional<std::size_t> keep) {
    // measuring_ stops the recursion through setValue() and scrollContentsBy(). With all entries
    // measured there is nothing to correct, so scrolling costs no more work here.
    if (measuring_ || showsIssues() || measured_ >= entries_.size()) return;
    const QScopedValueRollback hold(measuring_, true);
    QScrollBar* bar = verticalScrollBar();
    const double view = viewport()->height();
    if (bar->value() > 0 && bar->value() >= bar->maximum()) {
        // At the end, which the view stays at: the last cards, from the bottom up.
        std::size_t e = entries_.size();
        for (double covered = 0; e > 0 && covered < 2 * view;) {
            --e;
            measureEntry(e);
            covered += entries_[e].height + spacing;
        }
        // Lays out from the topmost card just measured; the ones above keep their estimates. The
        // bar then follows the new maximum, so the view does not leave the end.
        layOutFrom(e);
        setContentHeight(contentHeight_);
        bar->setValue(bar->maximum());
        return;
    }
    // A few rounds: a card measured shorter than its estimate may bring another into view.
    for (int round = 0; round < 8; ++round) {
        const double top = scrollOffset();
        const std::size_t first = firstEntryBelow(top);
        if (first >= entries_.size()) break;
        // The kept entry is the one that must not move on the screen: the caller's choice, or else
        // the first in view that is already measured, or else the first in view. A measured card
        // has been on show with its true height, so a jump would be noticed there.
        std::size_t kept = keep.value_or(first);
        if (!keep)
            for (std::size_t e = first; e < entries_.size() && entries_[e].top <= top + view; ++e)
                if (entries_[e].measured) {
                    kept = e;
                    break;
                }
        const double was = entries_[kept].top;
        // Measures two view heights down from the top, one more than is visible, so a short scroll
        // meets cards that are ready. It ends when a round finds nothing new.
        if (!measureDown(first, top + 2 * view)) break;
        setContentHeight(contentHeight_);
        // If the kept card's top goes from 1000 to 1060 while the view starts at 950, the bar goes
        // to 1010, and the card stays 50 points below the view's top.
        if (entries_[kept].top != was) bar->setValue(int(std::lround(top + entries_[kept].top - was)));
    }
    setContentHeight(contentHeight_);
}

void ContactsListBody::noteAnchor() {
    anchor_.reset();
    if (showsIssues() || entries_.empty()) return;
    const std::size_t first = std::min(firstEntryBelow(scrollOffset()), entries_.size() - 1);
    // Keeps the id to find the card after a reorder, and the index for the case that the card is
    // gone.
    anchor_ = Anchor{model_.groups()[entries_[first].index].id, first, entries_[first].top - scrollOffset()};
}

void ContactsListBody::forgetPictures() {
    for (auto& [id, picture] : pictures_) spare(std::move(picture.image));
    pictures_.clear();
}

void ContactsListBody::spare(QImage image) {
    // Beyond the limit the image is simply released, which bounds the memory held.
    if (spares_.size() < maxSpares) spares_.push_back(std::move(image));
}

QImage ContactsListBody::takeSpare(QSize pixels) {
    // The least tall spare of the width that holds the card.
    auto best = spares_.end();
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
        if (it->width() != pixels.width() || it->height() < pixels.height()) continue;
        if (best == spares_.end() || it->height() < best->height()) best = it;
    }
    if (best == spares_.end()) {
        // As tall as the list's tallest card, so that any card can take it over later.
        const int tallest = int(std::ceil(tallest_ * devicePixelRatioF()));
        return QImage(pixels.width(), std::max(pixels.height(), tallest), QImage::Format_ARGB32_Premultiplied);
    }
    // The image still shows the card it was last used for; the caller has to clear it. Its height
    // may exceed what was asked for.
    QImage image = std::move(*best);
    spares_.erase(best);
    return image;
}

// Turns content coordinates into viewport coordinates, in which painting and mouse positions work.
QRectF ContactsListBody::entryRect(std::size_t entry) const {
    const Entry& e = entries_[entry];
    return {sidePadding, e.top - scrollOffset(), cardWidth(), e.height};
}

// A binary search, which holds because entries lie in order from top to bottom. Returns the number
// of entries when all end above contentY, so callers check before they index.
std::size_t ContactsListBody::firstEntryBelow(double contentY) const {
    return std::size_t(std::partition_point(entries_.begin(), entries_.end(),
                                            [&](const Entry& entry) { return entry.top + entry.height < contentY; }) -
                       entries_.begin());
}

// Finds the last entry that starts at or above contentY, then checks that it reaches that far. The
// gap between two cards and the padding above the first give -1.
int ContactsListBody::entryAt(double contentY) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), contentY,
                               [](double y, const Entry& entry) { return y < entry.top; });
    if (it == entries_.begin()) return -1;
    --it;
    return contentY <= it->top + it->height ? int(it - entries_.begin()) : -1;
}

int ContactsListBody::targetCount(std::size_t entry) const {
    if (showsIssues()) return 1;
    const DuplicateGroup& group = model_.groups()[entries_[entry].index];
    return ContactGroupCard::targetCount(model_.suggestions().at(group.id), model_.fused().count(group.id) > 0);
}

// Looks up without adding, so drawing a card that was never scrolled leaves the map alone.
// offsetsOf() does create the entry and serves the callers that change it.
const std::vector<double>& ContactsListBody::offsetsFor(const std::string& group) const {
    static const std::vector<double> none;
    auto found = offsets_.find(group);
    return found == offsets_.end() ? none : found->second;
}

std::vector<double>& ContactsListBody::offsetsOf(const std::string& group) { return offsets_[group]; }

// Built anew for each use. The card refers to the model's group and suggestion, so it must not be
// kept across a change of the model.
ContactGroupCard ContactsListBody::card(std::size_t entry) const {
    const DuplicateGroup& group = model_.groups()[entries_[entry].index];
    return ContactGroupCard(model_, group, model_.suggestions().at(group.id), cardWidth(), offsetsFor(group.id));
}

double ContactsListBody::fuseOf(const std::string& group) const {
    auto found = fuseStarts_.find(group);
    if (found == fuseStarts_.end()) return 0;
    const double seconds = Motion::reduced() ? reducedFuseSeconds : fuseSeconds;
    const double t = std::clamp((clock_.elapsed() / 1000.0 - found->second) / seconds, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t) * (1 - t); // eased out
}

// The start times in fuseStarts_ stay when the timer stops: fuseOf() then returns 1, which keeps a
// merged card drawn as merged.
void ContactsListBody::stepFuse() {
    bool moving = false;
    for (const auto& [id, start] : fuseStarts_) moving = moving || fuseOf(id) < 1;
    moving = moving || transitionsMoving();
    if (!moving) {
        fuseTimer_->stop();
        entering_.clear();
        leaving_.clear();
    }
    viewport()->update();
}

void ContactsListBody::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    painted_ = 0;
    if (entries_.empty()) {
        paintEmpty(p);
        return;
    }
    const QRectF dirty = event->rect();
    const double offset = scrollOffset();
    const double at = now();
    // Cards on their way out, beneath the ones that stay.
    for (const Leaving& leaving : leaving_) {
        const double t = progress(leaving.transition, at);
        if (t >= 1) continue;
        // Built from what the transition holds, because the model may no longer list the group.
        const ContactGroupCard gone(model_, leaving.group, leaving.suggestion, cardWidth(), {});
        const QRectF rect(sidePadding, leaving.top - offset, cardWidth(), gone.height());
        if (!rect.intersects(dirty)) continue;
        p.save();
        // Scales about the card's centre: the origin moves there, the scale applies, and the
        // second translate puts the card's corner back at its place. At the end the card is at 0.9
        // of its size and fully transparent.
        p.translate(rect.center());
        p.scale(1 - 0.1 * t, 1 - 0.1 * t);
        p.translate(-rect.center() + rect.topLeft());
        p.setOpacity(1 - t);
        gone.paint(p, {});
        p.restore();
    }
    // The first entry reaching into the dirty part (found, not walked to: the list may be long).
    const double dirtyTop = dirty.top() + offset;
    const std::size_t first = firstEntryBelow(dirtyTop);
    const bool focusShown = focusShown_ && hasFocus();
    // A whole paint notes which cards stood in view, for their exit should they leave.
    const bool whole = dirty.contains(QRectF(viewport()->rect()));
    std::vector<std::size_t> inView;
    // Kept pictures serve the screen; any other device (a print, a probe of what is drawn)
    // gets the card itself.
    const bool onScreen = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    // A screen of cards drawn fresh took longer than a frame (the first one all the more): a paint
    // into the window makes a few pictures, and the cards after them come in the next turns. A
    // picture taken of the list (a grab) gets every card at once.
    QBackingStore* store = window()->backingStore();
    // The tests run in this order for a reason: onScreen implies a paint engine, so the last one
    // cannot dereference null.
    const bool probe = !onScreen || !store || p.paintEngine()->paintDevice() != store->paintDevice();
    std::size_t made = 0;
    bool deferred = false;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        const QRectF rect = entryRect(i);
        if (rect.top() > dirty.bottom()) break;
        if (rect.bottom() < dirty.top()) continue;
        const bool focusedEntry = focusShown && focus_.entry == int(i);
        if (showsIssues()) {
            ++painted_;
            paintIssue(p, rect, i, focusedEntry);
            continue;
        }
        const std::string& id = model_.groups()[entries_[i].index].id;
        if (whole) inView.push_back(i);
        auto entering = entering_.find(id);
        const double fadeIn = entering == entering_.end() ? 1 : progress(entering->second, at);
        ContactGroupCard::ViewState state;
        // The pointer in the card's own coordinates, where its origin is the top left corner.
        state.hover = hover() - rect.topLeft();
        state.focus = focusedEntry ? focus_.target : -1;
        state.focusShown = focusedEntry;
        state.fuse = fuseOf(id);
        // A card fading in is drawn from its picture too.
        const bool atRest = onScreen && !focusedEntry && !rect.contains(hover()) && !fuseStarts_.count(id);
        if (!atRest) {
            // Hover, focus and the merge drawing change what the card looks like, so these cards
            // are drawn directly and no such state ends up in a kept picture.
            ++painted_;
            p.save();
            p.translate(rect.topLeft());
            p.setOpacity(fadeIn);
            card(i).paint(p, state);
            p.restore();
            continue;
        }
        const double ratio = devicePixelRatioF();
        const QSize pixels = (rect.size() * ratio).toSize();
        auto picture = pictures_.find(id);
        if (picture == pictures_.end()) {
            if (!probe && made >= picturesPerPaint) {
                // The card stays blank in this paint. The loop goes on all the same, because cards
                // further down may already have a picture.
                deferred = true;
                continue;
            }
            ++made;
            if (pictures_.size() >= maxPictures) {
                // The picture unused for longest makes room. Its memory goes to the spares, where
                // the takeSpare() call below can pick it up right away.
                auto oldest = std::min_element(pictures_.begin(), pictures_.end(), [](const auto& a, const auto& b) {
                    return a.second.used < b.second.used;
                });
                spare(std::move(oldest->second.image));
                pictures_.erase(oldest);
            }
            QImage image = takeSpare(pixels);
            // Set before the painter opens, so that the card is drawn in points as it is on the
            // widget.
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            card(i).paint(painter, state);
            // Ended before the image is moved into the map; a painter must not stay active on an
            // image that is moved away.
            painter.end();
            picture = pictures_.emplace(id, Picture{std::move(image), 0}).first;
        }
        ++painted_;
        picture->second.used = ++paints_;
        // The picture may be taller than the card (memory kept from another card).
        p.setOpacity(fadeIn);
        // The source is cut to the card's own pixels. The target is derived from the same rounded
        // size, so pixels map one to one: a height of 150.3 at ratio 1 is drawn as 150 points
        // instead of being stretched.
        p.drawImage(QRectF(rect.topLeft(), QSizeF(pixels) / ratio), picture->second.image,
                    QRectF(0, 0, pixels.width(), pixels.height()));
        p.setOpacity(1);
    }
    if (deferred) QTimer::singleShot(0, viewport(), [this] { viewport()->update(); });
    // A partial paint sees just some of the cards in view, so it leaves the record of the last
    // whole paint as it is.
    if (!whole || showsIssues()) return;
    // While an animation repaints the list, the same cards mostly stand in the same places; the
    // comparison spares building the record again each time.
    const bool same = inView.size() == shown_.size() &&
                      std::equal(inView.begin(), inView.end(), shown_.begin(), [&](std::size_t e, const Shown& card) {
                          return card.top == entries_[e].top && card.group.id == model_.groups()[entries_[e].index].id;
                      });
    if (same) return;
    shown_.clear();
    for (std::size_t e : inView) {
        const auto& group = model_.groups()[entries_[e].index];
        shown_.push_back({group, model_.suggestions().at(group.id), entries_[e].top});
    }
}

void ContactsListBody::paintIssue(QPainter& p, const QRectF& rect, std::size_t entry, bool focused) const {
    const auto& issue = issues_[entries_[entry].index];
    const bool selected = model_.selection().issues().count(issue.id()) > 0;
    auto found = model_.contacts().find(issue.contactIdentifier);
    // An issue may name a contact the model does not hold. The row is then drawn with the text for
    // an unnamed card.
    const auto* card = found == model_.contacts().end() ? nullptr : &found->second;
    p.save();
    const double faded = selected ? 1.0 : unchosenIssue;
    p.setOpacity(faded);
    cardGlass(p, rect, 14, selected);
    paint::strokeInside(p, rect, 14, paint::white(selected ? 0.25 : 0.09), 1);
    double x = rect.left() + 14;
    const double mid = rect.center().y();
    SelectionMark::paintMark(p, QRectF(x, mid - 9.5, 19, 19), selected ? SelectionState::all : SelectionState::none,
                             true);
    x += 19 + 11;
    const double icon = paint::symbolBox(24);
    drawSymbol(p, QRectF(x, mid - icon / 2, icon, icon), QStringLiteral("person.crop.circle.fill"), paint::white(0.3));
    x += icon + 11;

    const QString badgeTitle = text(contacts_look::issueBadgeKey(issue.kind));
    const double badgeWidth = Badge::widthFor(badgeTitle, {});
    const QRectF badge(rect.right() - 14 - badgeWidth, mid - Badge::fixedHeight / 2.0, badgeWidth, Badge::fixedHeight);
    Badge::paint(p, badge, badgeTitle, paint::colour(Theme::magenta), {});

    // The mark and the symbol advance x from the left while the badge is set from the right, so
    // name and details share what lies between, less 8 points. A narrow row gives 0 rather than a
    // negative width.
    const double room = std::max(0.0, badge.left() - 8 - x);
    const std::string name = card ? card->displayName() : std::string();
    QFont nameFont = paint::font(13, QFont::DemiBold);
    nameFont.setItalic(name.empty());
    const QString details = contacts_look::detailsLine(contacts_look::issueDetails(card));
    const QFont detailFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
    const double nameHeight = paint::lineHeight(nameFont);
    const double detailHeight = details.isEmpty() ? 0 : paint::lineHeight(detailFont) + 2;
    // Name and details are centred as one block. With a name line of 16 and a detail height of 13
    // + 2, the block is 31 high and starts 15.5 above the middle.
    double y = mid - (nameHeight + detailHeight) / 2;
    p.setFont(nameFont);
    p.setPen(paint::white(name.empty() ? 0.55 : 0.94));
    p.drawText(QRectF(x, y, room, nameHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(nameFont).elidedText(
                   name.empty()                                     ? text(QStringLiteral("contacts.unnamed"))
                   : issue.kind == ContactIssueKind::nameIsPhoneNumber ? ContactFormat::phone(name)
                                                                        : QString::fromStdString(name),
                   Qt::ElideRight, room));
    if (!details.isEmpty()) {
        y += nameHeight + 2;
        p.setFont(detailFont);
        // Within the faded row the details are brighter, so that they still read as secondary text.
        p.setPen(paint::white(std::min(1.0, Theme::secondaryText / faded)));
        p.drawText(QRectF(x, y, room, detailHeight - 2), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(detailFont).elidedText(details, Qt::ElideRight, room));
    }
    if (focused) paint::focusRing(p, rect, 14, 3);
    p.restore();
}

void ContactsListBody::paintEmpty(QPainter& p) const {
    const QRectF area = viewport()->rect();
    const QFont font = paint::font(14, QFont::Medium);
    const double icon = paint::symbolBox(34);
    const double textHeight = paint::lineHeight(font);
    // Symbol, gap of 12 and text are centred together as one block, not the symbol alone.
    const double top = area.center().y() - (icon + 12 + textHeight) / 2;
    drawSymbol(p, QRectF(area.center().x() - icon / 2, top, icon, icon), QStringLiteral("checkmark.seal.fill"),
               paint::gradient(Theme::spectrumDiagonal(), QRectF(area.center().x() - icon / 2, top, icon, icon)));
    p.setFont(font);
    p.setPen(paint::white(0.7));
    p.drawText(QRectF(area.left(), top + icon + 12, area.width(), textHeight), Qt::AlignCenter,
               text(QStringLiteral("contacts.nothing")));
}

void ContactsListBody::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !acting()) return;
    const QPointF point = event->position();
    const int entry = entryAt(point.y() + scrollOffset());
    // entryAt() looks at the height alone; this also rejects a click in the padding beside the
    // cards.
    if (entry < 0 || !entryRect(std::size_t(entry)).contains(point)) return;
    focusShown_ = false; // a click leaves no focus ring behind
    if (showsIssues()) {
        focus_ = {entry, 0};
        model_.toggleIssue(issues_[entries_[std::size_t(entry)].index].id());
        return;
    }
    const ContactGroupCard laid = card(std::size_t(entry));
    const int target = laid.targetAt(point - entryRect(std::size_t(entry)).topLeft());
    if (target < 0) return;
    // Set before the action, so that a refresh it may lead to limits the new stop and not the
    // previous one.
    focus_ = {entry, target};
    laid.activate(model_, laid.targets()[std::size_t(target)]);
}

void ContactsListBody::mouseMoveEvent(QMouseEvent* event) { PaintedList::mouseMoveEvent(event); }

void ContactsListBody::wheelEvent(QWheelEvent* event) {
    // A sideways turn over a member strip or a row of chips scrolls it.
    const QPointF delta = event->angleDelta();
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y()) || (event->modifiers() & Qt::ShiftModifier);
    const int entry = showsIssues() ? -1 : entryAt(event->position().y() + scrollOffset());
    if (sideways && entry >= 0) {
        const QRectF rect = entryRect(std::size_t(entry));
        const ContactGroupCard laid = card(std::size_t(entry));
        const auto& scrollers = laid.scrollers();
        for (std::size_t s = 0; s < scrollers.size(); ++s) {
            if (!scrollers[s].area.contains(event->position() - rect.topLeft())) continue;
            const std::string& id = model_.groups()[entries_[std::size_t(entry)].index].id;
            auto& offsets = offsetsOf(id);
            // Grows the list to one offset for each scroller, new ones at 0, without losing those
            // already set.
            offsets.resize(std::max(offsets.size(), scrollers.size()), 0);
            // With Shift held over an ordinary wheel the sideways part may be 0, and the vertical
            // turn is used. A turn of -120 moves an offset of 100 to 160; content of 500 in an
            // area of 300 limits it to 200.
            const double step = delta.x() != 0 ? delta.x() : delta.y();
            offsets[s] = std::clamp(offsets[s] - step / 2, 0.0,
                                    std::max(0.0, scrollers[s].content - scrollers[s].area.width()));
            viewport()->update();
            event->accept();
            return;
        }
    }
    PaintedList::wheelEvent(event);
}

void ContactsListBody::focusInEvent(QFocusEvent* event) {
    PaintedList::focusInEvent(event);
    // Given by a key or handed back (a sheet closed, the module shown again); not by a click.
    focusShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                  event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason;
    if (entries_.empty()) {
        focus_ = {};
    } else if (event->reason() == Qt::BacktabFocusReason) {
        const int last = int(entries_.size()) - 1;
        // Coming in backwards starts at the last card's last stop, so that stepping on runs
        // through the list in reverse.
        focus_ = {last, targetCount(std::size_t(last)) - 1};
    } else if (event->reason() == Qt::TabFocusReason || focus_.entry < 0) {
        // For other reasons a stop that is already set stays, which brings the user back to where
        // the focus was.
        focus_ = {0, 0};
    }
    if (focusShown_) revealFocus();
    viewport()->update();
}

void ContactsListBody::focusOutEvent(QFocusEvent* event) {
    PaintedList::focusOutEvent(event);
    viewport()->update();
}

// Works on a copy and takes it over only if it lies in the list. At either end, or without a stop,
// the result is false and the focus is unchanged. From the last of 5 targets, index 4, the next
// stop is target 0 of the following card.
bool ContactsListBody::stepFocus(bool next) {
    if (hasFocus() && focus_.entry >= 0) {
        Stop stop = focus_;
        if (next) {
            if (++stop.target >= targetCount(std::size_t(stop.entry))) stop = {stop.entry + 1, 0};
        } else if (--stop.target < 0) {
            stop.entry -= 1;
            if (stop.entry >= 0) stop.target = targetCount(std::size_t(stop.entry)) - 1;
        }
        if (stop.entry >= 0 && stop.entry < int(entries_.size())) {
            focus_ = stop;
            focusShown_ = true;
            revealFocus();
            viewport()->update();
            return true;
        }
    }
    return false;
}

void ContactsListBody::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Left:
        // The arrows walk the stops as Tab does, but stop at the list's ends.
        if (focus_.entry >= 0) {
            // The result is ignored and the key accepted even at an end, so the arrow does not
            // scroll the list as well.
            stepFocus(event->key() == Qt::Key_Down || event->key() == Qt::Key_Right);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The first card's first stop, or the last card's last.
        if (focus_.entry >= 0 && !entries_.empty()) {
            const int last = int(entries_.size()) - 1;
            focus_ = event->key() == Qt::Key_Home ? Stop{0, 0}
                                                    : Stop{last, std::max(0, targetCount(std::size_t(last)) - 1)};
            focusShown_ = true;
            revealFocus();
            viewport()->update();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focus_.entry >= 0) {
            focusShown_ = true;
            activateFocus();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    PaintedList::keyPressEvent(event);
}

void ContactsListBody::activateFocus() {
    if (!acting() || focus_.entry < 0 || focus_.entry >= int(entries_.size())) return;
    if (showsIssues()) {
        model_.toggleIssue(issues_[entries_[std::size_t(focus_.entry)].index].id());
        return;
    }
    const ContactGroupCard laid = card(std::size_t(focus_.entry));
    // The target is checked against the card as it is now, since a fused card has no chips and so
    // fewer targets.
    if (focus_.target < int(laid.targets().size())) laid.activate(model_, laid.targets()[std::size_t(focus_.target)]);
}

void ContactsListBody::revealFocus() {
    if (focus_.entry < 0 || focus_.entry >= int(entries_.size())) return;
    {
        // Scrolled to first, then what comes into view is measured around it.
        const QScopedValueRollback hold(measuring_, true);
        revealFocusedEntry();
    }
    // The focused entry is passed as the fixed point, so measuring its neighbours does not push it
    // out of view again.
    measureInView(std::size_t(focus_.entry));
    noteAnchor();
}

void ContactsListBody::revealFocusedEntry() {
    if (!showsIssues()) {
        // Measured first, because the true height decides both the entry's lower edge and the
        // range the bar may take.
        measureOne(std::size_t(focus_.entry));
        setContentHeight(contentHeight_);
    }
    const Entry& entry = entries_[std::size_t(focus_.entry)];
    double top = entry.top, bottom = entry.top + entry.height;
    if (!showsIssues()) {
        const std::string& id = model_.groups()[entry.index].id;
        ContactGroupCard laid = card(std::size_t(focus_.entry));
        if (focus_.target < int(laid.targets().size())) {
            const auto& target = laid.targets()[std::size_t(focus_.target)];
            // For a card it is the focused target that must show, with 8 points around it, since
            // the card itself may be taller than the view. An issue row is shown whole.
            top = entry.top + target.rect.top() - 8;
            bottom = entry.top + target.rect.bottom() + 8;
            if (target.part == ContactGroupCard::Part::chip) {
                // The chip's row scrolls sideways to show it.
                const auto& scroller = laid.scrollers()[std::size_t(target.row) + 1];
                auto& offsets = offsetsOf(id);
                offsets.resize(std::max(offsets.size(), laid.scrollers().size()), 0);
                double& offset = offsets[std::size_t(target.row) + 1];
                // The target's rect already includes the present offset, so just the missing
                // distance is applied, plus 4 points. With the area starting at 110 and the chip
                // at 90, the offset drops by 24.
                if (target.rect.left() < scroller.area.left()) offset -= scroller.area.left() - target.rect.left() + 4;
                if (target.rect.right() > scroller.area.right())
                    offset += target.rect.right() - scroller.area.right() + 4;
                offset = std::max(0.0, offset);
            }
        }
    }
    QScrollBar* bar = verticalScrollBar();
    const double view = viewport()->height();
    // Scrolls by the least that is needed, and not at all when the target is already in view. With
    // a view of 600 at 300, a bottom of 1000 moves the bar to 400. If both edges stick out, the
    // upper one wins.
    if (top < bar->value()) bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + view) bar->setValue(int(std::ceil(bottom - view)));
}

} // namespace vuzavo
