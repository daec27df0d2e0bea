/*
 * Turns the facts of a category and the flags of the panel into what the card shows, and steers
 * the animations that lead there. setCategory(), setLargest(), setInteractive() and setSettled()
 * store their input and end in applyLook(), which derives a Look, gives the springs and eases
 * their targets and asks for a repaint. look() describes the goal, while parts() and updateGlow()
 * also read the animated values on the way to it. While a frame map is set, the card enters its
 * rectangle there under its id and takes it out again on destruction.
 */
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCardStyle.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace cardstyle;

// The animations are children of the card, so Qt deletes them with it. Running and dissolve start
// at the category's own state, so a card built for a dissolved category is gone from the start
// instead of fading. Fill, mark and dimming start at 0 and are brought to rest at the end of the
// constructor.
CategoryCard::CategoryCard(const ScanCategory& category, std::int64_t largest, double height, bool interactive,
                           bool settled, PointerState* pointer, QWidget* parent)
    : QWidget(parent), largest_(largest), interactive_(interactive), settled_(settled), pointer_(pointer),
      shownBytes_(new Spring(0.25, 0.85, double(category.bytes), this)),
      shownSelected_(new Spring(0.25, 0.85, double(category.selectedBytes()), this)),
      fill_(new Spring(0.5, 0.85, 0, this)), mark_(new Spring(0.3, 0.6, 0, this)),
      running_(new Ease(0.3, category.state == ScanCategory::State::running ? 1 : 0, this)),
      dimmed_(new Ease(0.2, 0, this)), dissolve_(new Ease(0.55, category.dissolved ? 1 : 0, this)),
      glint_(new QVariantAnimation(this)), glintFade_(new Ease(0.2, 0, this)), halo_(new Halo(this)) {
    setFixedHeight(int(std::round(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);

    glint_->setStartValue(0.0);
    glint_->setEndValue(1.0);
    glint_->setDuration(int(SizeBar::sweepSeconds * 1000));
    // A loop count of -1 repeats until stop() is called, which happens once the glint has faded
    // out or when the card is hidden.
    glint_->setLoopCount(-1);
    connect(glint_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    for (Spring* spring : {shownBytes_, shownSelected_, fill_, mark_}) {
        connect(spring, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
    }
    for (Ease* ease : {dimmed_, dissolve_, glintFade_}) {
        connect(ease, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // A second connection besides the repaint: the card cannot shift itself, so the list has to
    // hear of each step of the dissolve.
    connect(dissolve_, &Ease::valueChanged, this, &CategoryCard::dissolveShiftChanged);
    connect(running_, &Ease::valueChanged, this, [this] {
        updateGlow();
        update();
    });
    connect(glintFade_, &Ease::valueChanged, this, [this](double value) {
        // The value is also 0 when a fade-in begins, so the target is checked too. Only a fade
        // that has 0 as its goal may stop the sweep.
        if (value <= 0 && glintFade_->target() <= 0) {
            glint_->stop();
        }
    });
    if (pointer_) {
        connect(pointer_, &PointerState::locationChanged, this, [this] {
            // The pointer matters to the drawing only through the sheen, so cards without one are
            // not repainted when it moves.
            if (look().sheen) {
                update();
            }
        });
    }

    setCategory(category);
    // A new card starts settled in its look; only later changes animate.
    fill_->finish();
    mark_->finish();
    dimmed_->finish();
    glintFade_->finish();
    updateGlow();
}

CategoryCard::~CategoryCard() {
    // frames_ is a QPointer and reads as null once the map is destroyed, so the two may go away in
    // either order.
    if (frames_) {
        frames_->withdraw(facts_.id);
    }
}

// Reduces the category to Facts, adding up the selected items in one pass. Nothing here refers to
// the category afterwards, so it need not outlive the call.
void CategoryCard::setCategory(const ScanCategory& category) {
    Facts facts;
    facts.id = category.id;
    facts.symbol = category.symbol;
    facts.displayPath = category.displayPath();
    facts.bytes = category.bytes;
    facts.itemCount = category.items.size();
    for (const ScanItem& item : category.items) {
        if (item.selected) {
            facts.selectedBytes += item.bytes;
            ++facts.selectedCount;
        }
    }
    facts.running = category.state == ScanCategory::State::running;
    facts.finished = category.state == ScanCategory::State::finished;
    facts.partiallyDenied = category.partiallyDenied;
    facts.locked = category.locked;
    facts.dissolved = category.dissolved;
    // Compared before facts_ is overwritten. A different id drops the cached icon, which
    // iconImage() then draws anew at the next paint.
    const bool changedID = facts.id != facts_.id;
    facts_ = std::move(facts);
    if (changedID) {
        icon_ = {};
        setAccessibleName(title());
    }
    applyLook();
}

void CategoryCard::setLargest(std::int64_t largest) {
    if (largest == largest_) {
        return;
    }
    largest_ = largest;
    applyLook();
}

void CategoryCard::setInteractive(bool interactive) {
    if (interactive == interactive_) {
        return;
    }
    interactive_ = interactive;
    // Reached with Tab while it can be chosen: Space toggles it, Return opens its details.
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    // Changing the focus policy does not take away a focus already held, so it is cleared
    // explicitly.
    if (!interactive && hasFocus()) clearFocus();
    applyLook();
}

void CategoryCard::setSettled(bool settled) {
    if (settled == settled_) {
        return;
    }
    settled_ = settled;
    applyLook();
}

void CategoryCard::setFrames(CardFramesKey* frames) {
    if (frames_ == frames) {
        return;
    }
    // The old map must give up the rectangle first, or it would keep one for a card that no longer
    // reports to it.
    if (frames_) {
        frames_->withdraw(facts_.id);
    }
    frames_ = frames;
    reportFrame();
}

void CategoryCard::reportFrame() {
    // A hidden card reports nothing; showEvent() makes up for it once the card appears.
    if (frames_ && isVisible()) {
        frames_->report(facts_.id, frames_->frameOf(this));
    }
}

double CategoryCard::dissolveShift() const { return dissolveDistance * std::clamp(dissolve_->value(), 0.0, 1.0); }

void CategoryCard::setPresence(double presence) {
    presence = std::clamp(presence, 0.0, 1.0);
    if (presence == presence_) {
        return;
    }
    presence_ = presence;
    // The halo is separate from the card's own painting, so its opacity has to be updated along
    // with the presence.
    updateGlow();
    update();
}

// Depends on the stored fields alone, not on any animation value, so it can be called at any time
// and gives the same result until a field changes.
CategoryCard::Look CategoryCard::look() const {
    const Facts& f = facts_;
    Look l;
    l.running = f.running;
    l.finished = f.finished;
    l.locked = f.locked;
    l.partial = f.partiallyDenied;
    l.dissolved = f.dissolved;
    l.dimmed = settled_ && f.finished && f.selectedCount == 0 && !f.locked;
    l.empty = f.finished && f.bytes == 0 && !f.locked;
    if (settled_) {
        // None is tested before all: a category without items has 0 of 0 selected and would
        // otherwise count as fully selected.
        if (f.selectedCount == 0) {
            l.selection = SelectionState::none;
        } else if (std::size_t(f.selectedCount) == f.itemCount) {
            l.selection = SelectionState::all;
        } else {
            l.selection = SelectionState::some;
        }
    }
    l.markEnabled = settled_ && f.finished && f.bytes >= 1 && !f.locked;
    l.highlighted = f.running || (hovering_ && interactive_);
    // The guard avoids a division by zero while nothing has a size. With 250 bytes and a largest
    // of 1000 the fraction is 0.25; the clamp holds it at 1 if bytes exceed largest_.
    l.fraction = largest_ < 1 ? 0 : std::clamp(double(f.bytes) / double(largest_), 0.0, 1.0);
    l.sheen = settled_ && !l.dimmed && !f.dissolved;
    l.detailsShown = settled_;
    l.detailsEnabled = interactive_ && f.itemCount > 0;
    l.selectedLine = !f.locked && settled_ && f.selectedCount > 0 && std::size_t(f.selectedCount) < f.itemCount;
    l.markOpacity = settled_ ? 1 : 0.35;
    l.contentOpacity = l.dimmed ? 0.5 : 1;
    l.barOpacity = l.dimmed ? 0.4 : 1;
    // Empty already excludes locked, so the two cases cannot meet: a finished card with 0 bytes
    // gets 0.55, a locked one 0.78.
    l.cardOpacity = l.empty ? 0.55 : (f.locked ? 0.78 : 1);
    return l;
}

// Hands each animation its new goal. Nothing jumps here: the shown values move on from where they
// are, also when an earlier change is still under way.
void CategoryCard::applyLook() {
    const Look l = look();
    shownBytes_->setTarget(double(facts_.bytes));
    shownSelected_->setTarget(double(facts_.selectedBytes));
    fill_->setTarget(l.fraction);
    mark_->setTarget(l.selection == SelectionState::none ? 0 : 1);
    running_->setTarget(l.running ? 1 : 0);
    dimmed_->setTarget(l.dimmed ? 1 : 0);
    dissolve_->setTarget(l.dissolved ? 1 : 0);
    setAccessibleDescription(l.locked ? vuzavo::text(QStringLiteral("card.locked")) : byteText());
    updateGlint();
    updateGlow();
    update();
}

void CategoryCard::updateGlint() {
    // Visibility is part of the condition so that a hidden card does not start an endless
    // animation. The start happens here, but the stop waits for the fade to reach 0, so the glint
    // does not vanish in mid-sweep.
    const bool shimmering = facts_.running && isVisible();
    glintFade_->setTarget(shimmering ? 1 : 0);
    if (shimmering && glint_->state() != QAbstractAnimation::Running) {
        glint_->start();
    }
}

void CategoryCard::updateGlow() {
    // The cyan glow of a running card, outside the card; it fades with the card.
    const double dissolve = dissolve_->value();
    // The factors multiply, so any one of them at 0 puts the glow out. At full running, presence
    // and card opacity the result is 0.22. Steps are 0.02 wide: 0.137 becomes 0.14, and 0.009
    // becomes 0, which clears the halo below.
    const double opacity = 0.22 * running_->value() * presence_ * look().cardOpacity * (1 - dissolve);
    const double stepped = std::round(opacity * 50) / 50; // a few steps, so the blur is not redone every frame
    if (stepped <= 0) {
        halo_->setGlows({});
        return;
    }
    // The glow of the card's outline, not of a filled shape: the glass lets what lies below show.
    QPainterPath ring = paint::roundedRect(QRectF(rect()), cornerRadius);
    // With the odd-even rule the inner outline cuts a hole, leaving a ring 3 wide. Its radius is
    // smaller by the same 3, which keeps the corners concentric.
    ring.addPath(paint::roundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), cornerRadius - 3));
    ring.setFillRule(Qt::OddEvenFill);
    halo_->setGlows({{ring, paint::colour(Theme::cyan, stepped), 10, {}}});
}

QString CategoryCard::title() const { return categoryTitle(facts_.id); }

QString CategoryCard::byteText() const { return ByteFormat::string(facts_.bytes); }

QString CategoryCard::selectedByteText() const { return ByteFormat::string(facts_.selectedBytes); }

// Lays out the row from both ends: mark and icon from the left, details button and size from the
// right, and the text gets what remains. Painting, hit testing and tooltips share these boxes, so
// a change here moves all of them together.
CategoryCard::Geometry CategoryCard::parts() const {
    const Look l = look();
    Geometry g;
    const double w = width();
    const double h = height();
    // The row is centred in the height above bottomInset, which stays free for the size bar.
    const double centre = (h - bottomInset) / 2;
    const double right = w - trailingInset(settled_);
    double x = leading;
    g.mark = QRectF(x, centre - markSize / 2, markSize, markSize);
    x += markSize + spacing;
    g.icon = QRectF(x, centre - iconSize / 2, iconSize, iconSize);
    x += iconSize + spacing;

    double end = right;
    if (l.detailsShown) {
        g.details = QRectF(end - detailsWidth, centre - detailsHeight / 2, detailsWidth, detailsHeight);
        end -= detailsWidth + spacing;
    }
    double sizeWidth = 0;
    if (facts_.locked) {
        sizeWidth = paint::symbolBox(12);
    } else {
        // Measured from the animated number, not the final one, so the column fits the digits
        // shown in this frame.
        const QString bytes = ByteFormat::string(std::int64_t(std::llround(shownBytes_->value())));
        sizeWidth = paint::textWidth(bytes, bytesFont());
        if (l.selectedLine) {
            const QString selected = ByteFormat::string(std::int64_t(std::llround(shownSelected_->value())));
            // The wider of the two lines sets the column; the second consists of the check mark, a
            // gap of 3 and the selected size, as paintCard() draws it.
            sizeWidth = std::max(sizeWidth, paint::symbolBox(7) + 3 + paint::textWidth(selected, selectedFont()));
        }
        sizeWidth = std::ceil(sizeWidth);
    }
    g.size = QRectF(end - sizeWidth, 0, sizeWidth, h - bottomInset);
    end -= sizeWidth + spacing + minimumSpacer + spacing;
    // On a narrow card the right-hand parts may reach past x; the width then becomes 0 rather than
    // negative.
    g.text = QRectF(x, 0, std::max(0.0, end - x), h - bottomInset);
    // The bar keeps 12 free on either side: a card 376 wide gets a bar of 352.
    g.bar = QRectF(12, h - 6 - SizeBar::barHeight, std::max(0.0, w - 24), SizeBar::barHeight);
    return g;
}

QRectF CategoryCard::detailsRect() const { return parts().details; }

QString CategoryCard::toolTipAt(QPointF at) const {
    const Geometry g = parts();
    // Without a details button its box is a default, empty rectangle, which gives no tooltip.
    if (!g.details.isEmpty() && g.details.contains(at)) {
        return vuzavo::text(QStringLiteral("card.details"));
    }
    if (facts_.locked && g.size.contains(at)) {
        return vuzavo::text(QStringLiteral("card.locked"));
    }
    if (facts_.partiallyDenied && g.text.contains(at)) {
        return vuzavo::text(QStringLiteral("card.partial"));
    }
    return {};
}

QSize CategoryCard::sizeHint() const { return {376, height()}; }

QSize CategoryCard::minimumSizeHint() const {
    return {int(leading + markSize + spacing + iconSize + 2 * spacing + detailsWidth + 11), height()};
}

} // namespace vuzavo
