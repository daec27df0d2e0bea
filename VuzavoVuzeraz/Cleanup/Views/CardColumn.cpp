/*
 * Stacks rows of widgets in a column and animates them as they enter, move and leave. setEntries()
 * matches the wanted rows with the present ones by key and gives each a target; tick() then moves
 * position and presence towards their goals, and place() turns both into geometry. Without
 * animation settleAll() jumps straight to the end state. Rows on their way out stay in the same
 * list, marked as leaving, until they have faded, so stops(), keys() and targetTop() pass them
 * over.
 */
#include "VuzavoVuzeraz/Cleanup/Views/CardColumn.h"

#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Effects/Motion.h"

#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr int listSpacing = 7;
constexpr int listTop = 6;
constexpr int listBottom = 14;
constexpr int enterShift = 120;

} // namespace

CardColumn::CardColumn(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

std::vector<QWidget*> CardColumn::stops() const {
    std::vector<QWidget*> out;
    for (const Entry& entry : entries_) {
        // Tests the tab bit of the policy, so rows with strong or wheel focus count too, while
        // click-only rows do not.
        if (entry.leaving || !entry.widget || !(entry.widget->focusPolicy() & Qt::TabFocus)) continue;
        out.push_back(entry.widget);
    }
    return out;
}

QWidget* CardColumn::lastStop() const {
    const std::vector<QWidget*> all = stops();
    return all.empty() ? nullptr : all.back();
}

bool CardColumn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // The event is passed on afterwards, so the row still handles its own focus change.
        reveal(watched);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // On macOS arrow keys carry the keypad modifier, so it is masked out; otherwise they would be
    // taken for a key combination and ignored.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QWidget::eventFilter(watched, event);
    const std::vector<QWidget*> all = stops();
    const auto at = std::find(all.begin(), all.end(), watched);
    if (at == all.end()) return QWidget::eventFilter(watched, event);
    const long here = long(at - all.begin());
    const long last = long(all.size()) - 1;
    long to = here;
    switch (key->key()) {
    // The ends clamp, they don't wrap: on the last of three rows, Down gives min(3, 2) = 2. The
    // key is still consumed there.
    case Qt::Key_Down: to = std::min(here + 1, last); break;
    case Qt::Key_Up: to = std::max(here - 1, 0L); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = last; break;
    default: return QWidget::eventFilter(watched, event);
    }
    // The focus change comes back through this filter as FocusIn for a card, which scrolls it into
    // view.
    all[std::size_t(to)]->setFocus(Qt::TabFocusReason);
    return true;
}

void CardColumn::reveal(const QObject* entry) {
    // The column sits in a scroll area's viewport; whatever takes the focus (by an arrow, Tab or
    // Shift+Tab) is scrolled into view where it comes to rest, also while the cards still move.
    auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!area) return;
    for (const Entry& e : entries_) {
        if (e.widget != entry || e.leaving) continue;
        const int height = e.widget->height();
        // Aims at the middle of the resting place, with a margin that covers the whole row and 8
        // pixels around it: a row 60 high with target 100 asks for y 130 with margin 38, so 92 to
        // 168 comes into view.
        area->ensureVisible(width() / 2, int(std::lround(e.target)) + height / 2, 0, height / 2 + 8);
        return;
    }
}

QWidget* CardColumn::find(const std::string& key) const {
    for (const Entry& entry : entries_) {
        // Unlike keys() and targetTop(), this also finds a row that is leaving, as long as its
        // widget exists.
        if (entry.key == key && entry.widget) {
            return entry.widget;
        }
    }
    return nullptr;
}

std::vector<std::string> CardColumn::keys() const {
    std::vector<std::string> out;
    for (const Entry& entry : entries_) {
        if (!entry.leaving) {
            out.push_back(entry.key);
        }
    }
    return out;
}

int CardColumn::targetTop(const std::string& key) const {
    for (const Entry& entry : entries_) {
        if (entry.key == key && !entry.leaving) {
            return int(std::lround(entry.target));
        }
    }
    // Targets start at listTop, so -1 can't be mistaken for a real position.
    return -1;
}

void CardColumn::setSwell(double scale, double centreY) {
    swell_ = scale;
    swellCentre_ = centreY;
    place();
}

void CardColumn::setEntries(const std::vector<std::pair<std::string, QWidget*>>& wanted, bool animate) {
    // With reduced motion or a hidden column the final layout is taken at once.
    animate = animate && !Motion::reduced() && isVisible();
    std::vector<Entry> next;
    for (const auto& [key, widget] : wanted) {
        auto found =
            std::find_if(entries_.begin(), entries_.end(), [&key = key](const Entry& e) { return e.key == key; });
        // A row still on its way out is found as well. It keeps its present position and presence
        // and carries on from there instead of entering again.
        if (found != entries_.end()) {
            Entry entry = *found;
            entry.leaving = false;
            entry.widget = widget;
            // Taken out of the old list, so that what remains after this loop is exactly the rows
            // no longer wanted.
            entries_.erase(found);
            next.push_back(entry);
        } else {
            Entry entry;
            entry.key = key;
            entry.widget = widget;
            entry.card = dynamic_cast<CategoryCard*>(widget) != nullptr;
            if (auto* card = dynamic_cast<CategoryCard*>(widget)) {
                connect(card, &CategoryCard::dissolveShiftChanged, this, [this] { place(); });
                card->installEventFilter(this);
            }
            entry.fresh = true;
            entry.presence = animate ? 0 : 1;
            widget->setParent(this);
            next.push_back(entry);
        }
    }
    // What is left goes: it fades where it is.
    for (Entry& entry : entries_) {
        if (!entry.leaving) {
            entry.leaving = true;
        }
        if (!animate) {
            entry.presence = 0;
        }
        // Leaving rows are kept behind the wanted ones, so tick() can still fade them; the
        // stacking below skips them, and the others close the gap.
        next.push_back(entry);
    }
    entries_ = std::move(next);
    // Tab walks the rows in the order they are shown, not the order they were made in (a card
    // made late during the scan may stand above earlier ones).
    QWidget* previous = nullptr;
    for (QWidget* stop : stops()) {
        if (previous) QWidget::setTabOrder(previous, stop);
        previous = stop;
    }

    // Stacks the rows by height: two rows of 50 and 60 get targets 6 and 6 + 50 + 7 = 63, and the
    // column becomes 63 + 60 + 14 = 137 high.
    double y = listTop;
    for (Entry& entry : entries_) {
        if (entry.leaving || !entry.widget) {
            continue;
        }
        entry.target = y;
        // A new row starts at its target and so has no vertical travel; a known row keeps its y
        // and springs from there.
        if (entry.fresh) {
            entry.y = y;
            entry.fresh = false;
        }
        if (!animate) {
            entry.y = y;
            entry.velocity = 0;
        }
        y += entry.widget->height() + listSpacing;
    }
    // The gap after the last row is taken off again. With no rows y is still listTop, nothing is
    // taken off, and the height is 6 + 14 = 20.
    contentHeight_ = int(std::ceil(y - (y > listTop ? listSpacing : 0) + listBottom));
    setMinimumHeight(contentHeight_);
    place();
    if (animate) {
        // Restarted so that the first tick doesn't count the time since the last animation.
        clock_.restart();
        timer_.start();
    } else {
        settleAll();
    }
}

void CardColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CardColumn::settleAll() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->leaving) {
            if (it->widget) {
                // Deletion waits for the event loop, so a widget whose own signal led here is not
                // destroyed in the middle of it.
                it->widget->deleteLater();
                it->widget->hide();
            }
            it = entries_.erase(it);
        } else {
            it->presence = 1;
            it->y = it->target;
            it->velocity = 0;
            ++it;
        }
    }
    place();
    timer_.stop();
}

void CardColumn::tick() {
    // A late tick counts as at most 50 ms. With omega near 12.6, a step of 0.2 seconds would make
    // the spring swing ever wider instead of settling.
    const double dt = std::min(0.05, clock_.restart() / 1000.0);
    // The order springs like the model's sort (response 0.5, a little bounce); presence eases.
    const double omega = 2 * M_PI / 0.5;
    const double damping = 0.85;
    bool moving = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = *it;
        if (!e.leaving) {
            const double accel = -omega * omega * (e.y - e.target) - 2 * damping * omega * e.velocity;
            // Velocity is updated first and the new value moves the row. At rest 70 pixels below
            // its target, a row gets about -177 pixels per second in a 16 ms step and moves up by
            // about 2.8.
            e.velocity += accel * dt;
            e.y += e.velocity * dt;
            // Both must be small, as a row rushing past its target is near it but not at rest.
            // Snapping ends the motion, so the timer can stop.
            if (std::abs(e.y - e.target) < 0.3 && std::abs(e.velocity) < 3) {
                e.y = e.target;
                e.velocity = 0;
            } else {
                moving = true;
            }
            // Presence runs linearly, 0.3 seconds in and 0.25 out; place() does the smoothing.
            e.presence = std::min(1.0, e.presence + dt / 0.3);
        } else {
            e.presence = std::max(0.0, e.presence - dt / 0.25);
        }
        if (e.presence > 0 && e.presence < 1) {
            moving = true;
        }
        if (e.leaving && e.presence <= 0) {
            if (e.widget) {
                e.widget->hide();
                e.widget->deleteLater();
            }
            // erase() gives the next row and leaves e dangling, hence the continue.
            it = entries_.erase(it);
            continue;
        }
        ++it;
    }
    place();
    if (!moving) {
        timer_.stop();
    }
}

void CardColumn::place() {
    // Entries of the list are never given graphics effects: the list's edge fade is one,
    // and Qt does not draw effects inside effects. Cards fade themselves; the other entries
    // come and go at once.
    const double w = std::max(0, width() - 2 * sidePadding);
    const double middle = width() / 2.0;
    for (Entry& e : entries_) {
        if (!e.widget) {
            continue;
        }
        auto* card = dynamic_cast<CategoryCard*>(e.widget.data());
        if (!card && e.leaving) {
            e.widget->hide();
            continue;
        }
        // Smooths both ends of the fade: presence 0.25 gives about 0.16, and 0.5 gives 0.5.
        const double eased = e.presence * e.presence * (3 - 2 * e.presence);
        // An entering card slides in from the right: at eased 0.16 it is still about 101 pixels
        // away. A leaving card gets no such shift.
        const double shift = (e.card && !e.leaving) ? enterShift * (1 - eased) : 0;
        // Spreads the rows around swellCentre_: with a swell of 1.02 and centre 200, a row at 100
        // is drawn at 98. e.y itself is untouched, so the springs don't notice, and row heights
        // are not scaled.
        const double y = swellCentre_ + (e.y - swellCentre_) * swell_;
        const double width = w * swell_;
        const double x = middle + (sidePadding - middle) * swell_ + shift - (card ? card->dissolveShift() : 0);
        e.widget->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(width)), e.widget->height());
        if (card) {
            card->setPresence(eased);
        }
        // Shown only after the geometry is set, so a new row doesn't flash up in its old place.
        e.widget->setVisible(true);
    }
}

} // namespace vuzavo
