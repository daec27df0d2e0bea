#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/ScrollFocus.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vuzavo {

namespace {

// The card keeps clicks inside it from reaching the backdrop.
class SheetCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

constexpr double shadowRadius = 40;

// Lies under the sheet, in the host, over the inside of the card, where the card's own fill is
// opaque. Qt leaves what lies under an opaque widget unpainted, so what changes on the card (the
// turning light of a Done button, for as long as a result shows) repaints the card alone, not the
// screen beneath it (a chart, a list) as well. The card covers it entirely at rest; while the
// sheet comes in through an effect, faded, it is hidden.
class CardShield : public QWidget {
public:
    explicit CardShield(QWidget* host) : QWidget(host) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), paint::colour(Theme::sheetFill)); }
};

QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    return layout;
}

int heightOf(QLayout* layout, int width) {
    if (layout->isEmpty()) return 0;
    return layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
}

// A list that gives up rows when the card has no room: a scroll area of fixed height that scrolls
// only up and down.
bool yields(const QAbstractScrollArea* list) {
    return list->minimumHeight() == list->maximumHeight() &&
           list->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && !list->isHidden();
}

// The height a module gave a list, kept while the sheet gives it less.
const char* const naturalHeight = "sheetNaturalHeight";
const char* const givenHeight = "sheetGivenHeight";
const char* const keptHeight = "sheetKeptHeight";
const char* const keptEnd = "sheetKeptEnd";

// Whether a key may press `button`: a busy one keeps the focus but does nothing.
bool pressable(const QAbstractButton* button) {
    const auto* glow = qobject_cast<const GlowButton*>(button);
    return button->isEnabled() && !(glow && glow->isBusy());
}

// The keys that press a result's Done or close it.
bool closingKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape;
}

} // namespace

ModuleSheet::ModuleSheet(QWidget* host, int cardWidth)
    : QWidget(host), cardWidth_(cardWidth), card_(new SheetCard(this)), head_(new QWidget(card_)),
      headLayout_(column(head_)), bodyScroll_(new QScrollArea(card_)), body_(new QWidget), layout_(column(body_)),
      foot_(new QWidget(card_)), footLayout_(column(foot_)), trap_(new FocusTrap(this)),
      shield_(host ? new CardShield(host) : nullptr) {
    bodyScroll_->setFrameShape(QFrame::NoFrame);
    bodyScroll_->setFocusPolicy(Qt::NoFocus);
    bodyScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyScroll_->setWidgetResizable(true);
    bodyScroll_->viewport()->setAutoFillBackground(false);
    bodyScroll_->setWidget(body_);
    // The card's glass shows through the part that scrolls.
    bodyScroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // A thin light bar on the card's dark glass, shown only while the middle scrolls.
    bodyScroll_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // A body that runs past its room is a stop of its own, scrolled by the keys.
    new ScrollFocus(bodyScroll_);
    // Whatever the body holds (lists, notes, warnings), the end it is cut at fades under a
    // chevron, as a list's does: a bar alone is too faint to tell that more follows.
    bodyCue_ = new StripCue(bodyScroll_, Qt::Vertical);
    for (QWidget* part : {head_, body_, foot_}) part->installEventFilter(this);
    // Whatever takes the focus inside the part that scrolls is brought into view, by a key or by
    // the module (a field that asks for the focus as its page opens).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { revealFocus(now); });
    KeyQuiet::watchKeys();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    if (host) {
        // The host's size and every move of an ancestor (a screen scrolled in a smaller window)
        // change the part of the sheet that can be seen.
        for (QWidget* ancestor = host; ancestor; ancestor = ancestor->parentWidget()) {
            ancestor->installEventFilter(this);
            if (ancestor->isWindow()) break;
        }
        setGeometry(host->rect());
    }
    raise();
    placeCard();
}

QVBoxLayout* ModuleSheet::layoutFor(bool widget) const {
    if (!footLayout_->isEmpty()) return footLayout_;
    if (widget && headLayout_->isEmpty() && layout_->isEmpty()) return headLayout_;
    return layout_;
}

void ModuleSheet::addContent(QWidget* widget, Qt::Alignment alignment) {
    layoutFor(true)->addWidget(widget, 0, alignment);
    placeCard();
}

void ModuleSheet::addSpacing(int points) {
    layoutFor(false)->addSpacing(points);
    placeCard();
}

GlowButton* ModuleSheet::addDoneFooter(std::function<void()> onDone, FooterNote note) {
    return addDoneFooter(std::move(onDone), note == FooterNote::trash ? QStringLiteral("confirm.note") : QString());
}

GlowButton* ModuleSheet::addDoneFooter(std::function<void()> onDone, const QString& noteKey) {
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    addSpacing(20);
    addContent(done, {});
    addFooterNote(noteKey);
    setDefaultButton(done);
    connect(done, &QAbstractButton::clicked, this, std::move(onDone));
    return done;
}

TrashNotice* ModuleSheet::addConfirmFooter(QAbstractButton* cancel, QAbstractButton* confirm, FooterNote note,
                                           ButtonSplit split) {
    addSpacing(20);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(cancel, split == ButtonSplit::even ? 1 : 0);
    row->addWidget(confirm, 1);
    addContent(buttons, {});
    setActionButton(confirm);
    setCancelButton(cancel);
    addFooterNote(note == FooterNote::trash ? QStringLiteral("confirm.note") : QString());
    return footerNote_;
}

void ModuleSheet::addFooterNote(const QString& key) {
    if (key.isEmpty()) return;
    footerNote_ = new TrashNotice;
    footerNote_->setTextKey(key);
    addSpacing(14);
    addContent(footerNote_, {});
}

void ModuleSheet::keepListHeight(QAbstractScrollArea* list, int points) {
    list->setProperty(keptHeight, std::max(points, int(leastListHeight)));
}

void ModuleSheet::keepListEnd(QAbstractScrollArea* list) { list->setProperty(keptEnd, true); }

int ModuleSheet::endOfHolder(const QAbstractScrollArea* list, int natural, int width) const {
    int end = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        QLayoutItem* item = layout_->itemAt(i);
        end += item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        const QWidget* holder = item->widget();
        if (holder && (holder == list || holder->isAncestorOf(list))) return end + natural - list->maximumHeight();
    }
    return end;
}

QRect ModuleSheet::cardGeometry() const { return card_->geometry(); }

QRect ModuleSheet::room() const {
    QRect seen = rect();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        seen &= QRect(mapFrom(ancestor, QPoint(0, 0)), ancestor->size());
        if (ancestor->isWindow()) break;
    }
    return seen.isEmpty() ? rect() : seen;
}

void ModuleSheet::gatherFooter() {
    int first = layout_->count();
    for (QAbstractButton* button : {cancel_.data(), action_.data(), default_.data()}) {
        if (!button || !body_->isAncestorOf(button)) continue;
        for (int i = 0; i < layout_->count(); ++i) {
            QWidget* holder = layout_->itemAt(i)->widget();
            if (holder && (holder == button || holder->isAncestorOf(button))) first = std::min(first, i);
        }
    }
    if (first == layout_->count()) return;
    // The gap above the buttons goes with them.
    if (first > 0 && layout_->itemAt(first - 1)->spacerItem()) --first;
    std::vector<QLayoutItem*> moved;
    while (layout_->count() > first) moved.push_back(layout_->takeAt(first));
    for (QLayoutItem* item : moved) {
        if (QWidget* widget = item->widget()) {
            // A widget given a new parent is hidden; one that was not hidden shows at once.
            const bool shown = !widget->isHidden();
            footLayout_->addWidget(widget, 0, item->alignment());
            if (shown) widget->show();
            delete item;
        } else {
            footLayout_->addItem(item);
        }
    }
}

void ModuleSheet::placeCard() {
    if (placing_) return;
    placing_ = true;
    gatherFooter();
    const QRect seen = room();
    const int width = std::min(cardWidth_, std::max(leastCardWidth, seen.width() - 2 * outerMargin));
    const int inner = width - 2 * padding;
    const int headHeight = heightOf(headLayout_, inner);
    const int footHeight = heightOf(footLayout_, inner);
    const int bodyRoom = seen.height() - 2 * outerMargin - 2 * padding - headHeight - footHeight;

    // The lists first give up rows, each in proportion to what it can give, down to the least.
    struct List {
        QAbstractScrollArea* area;
        int natural;
        int least;
    };
    std::vector<List> lists;
    int bodyHeight = heightOf(layout_, inner);
    for (auto* area : body_->findChildren<QAbstractScrollArea*>()) {
        if (!yields(area)) continue;
        // A height the module set since (its list changed) is the list's new natural height.
        const bool ours = area->property(givenHeight).toInt() == area->maximumHeight();
        const int natural = ours ? area->property(naturalHeight).toInt() : area->maximumHeight();
        area->setProperty(naturalHeight, natural);
        bodyHeight += natural - area->maximumHeight();
        const QVariant kept = area->property(keptHeight);
        int least = std::min(natural, kept.isValid() ? kept.toInt() : leastListHeight);
        if (area->property(keptEnd).toBool())
            least = std::clamp(natural - std::max(0, endOfHolder(area, natural, inner) - bodyRoom), least, natural);
        lists.push_back({area, natural, least});
    }
    const int excess = std::max(0, bodyHeight - std::max(0, bodyRoom));
    int yielding = 0;
    for (const List& list : lists) yielding += list.natural - list.least;
    for (const List& list : lists) {
        int given = list.natural;
        if (excess > 0 && yielding > 0) {
            const int share = int(std::ceil(double(list.natural - list.least) * std::min(excess, yielding) / yielding));
            given = std::max(list.least, list.natural - share);
        }
        bodyHeight -= list.natural - given;
        list.area->setProperty(givenHeight, given);
        if (given == list.area->maximumHeight()) continue;
        list.area->setFixedHeight(given);
        // The boxes around the list measure it anew now, not when their layouts next run.
        for (QWidget* up = list.area->parentWidget(); up; up = up->parentWidget()) {
            if (up->layout()) up->layout()->invalidate();
            if (up == body_) break;
            up->updateGeometry();
        }
    }
    // What still does not fit scrolls between the title and the buttons.
    if (!lists.empty()) bodyHeight = std::min(bodyHeight, heightOf(layout_, inner));
    // The part that scrolls is as tall as its content at the card's width. Its items' least
    // heights (a wrapped note's measured at a narrow width, far taller) would stretch it and open
    // empty bands between them, with the last items below where the bar knows of.
    if (body_->minimumHeight() != bodyHeight) body_->setMinimumHeight(bodyHeight);
    const int bodyShown = std::clamp(bodyRoom, 0, bodyHeight);
    const bool scrolls = bodyShown < bodyHeight;
    bodyScroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    head_->setGeometry(padding, padding, inner, headHeight);
    // The bar stands in the card's margin, so what scrolls keeps the whole width it was laid out
    // for (a field or a row as wide as the card's inside is not cut by the bar).
    const int bar = scrolls ? bodyScroll_->verticalScrollBar()->sizeHint().width() : 0;
    bodyScroll_->setGeometry(padding, padding + headHeight, inner + bar, bodyShown);
    bodyScroll_->setVisible(bodyShown > 0);
    foot_->setGeometry(padding, padding + headHeight + bodyShown, inner, footHeight);

    const int cardHeight = 2 * padding + headHeight + bodyShown + footHeight;
    const int available = seen.height() - 2 * outerMargin;
    const int top = seen.top() + outerMargin + std::max(0, (available - cardHeight) / 2);
    const int left = seen.left() + (seen.width() - width) / 2;
    card_->setGeometry(std::max(seen.left(), left), top, width, cardHeight);
    placeShield();
    update();
    placing_ = false;
    revealFocus(QApplication::focusWidget());
}

void ModuleSheet::revealFocus(QWidget* focused) {
    if (!focused || !body_->isAncestorOf(focused) || !bodyScroll_->isVisible()) return;
    // The body's own layout places the widget first, so it is brought to where it now stands.
    layout_->activate();
    // The whole widget with room for its ring and clear of the cue's fade, not only a field's text
    // cursor as the scroll area would bring; its top wins when it is taller than what the body
    // shows.
    const QRect at(focused->mapTo(body_, QPoint()), focused->size());
    QScrollBar* bar = bodyScroll_->verticalScrollBar();
    const int shown = bodyScroll_->viewport()->height();
    const int margin = revealMargin + int(std::ceil(std::min(stripcue::listFade, shown / 3.0)));
    int value = bar->value();
    if (at.y() + at.height() + margin > value + shown) value = at.y() + at.height() + margin - shown;
    if (at.y() - margin < value) value = at.y() - margin;
    bar->setValue(value);
}

bool ModuleSheet::focusNextPrevChild(bool next) {
    // A sheet that is going lets the focus go on as usual.
    if (!isVisible()) return QWidget::focusNextPrevChild(next);
    // Left and Right on a button and every other move to a neighbour stay among the sheet's own
    // stops and end at the first and the last; a focused widget hidden hands on round them.
    const QWidget* focus = QApplication::focusWidget();
    trap_->step(next, !focus || !focus->isVisible() || !focus->isEnabled());
    return true;
}

bool ModuleSheet::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        placeCard();
    } else if (event->type() == QEvent::ZOrderChange || event->type() == QEvent::DynamicPropertyChange) {
        // Raised, or a layer transition began or ended (see enterLayer).
        placeShield();
    }
    return QWidget::event(event);
}

void ModuleSheet::placeShield() {
    if (!shield_) return;
    // Only while the sheet is painted as it is at rest: shown and not through an effect.
    const bool atRest = isVisible() && !graphicsEffect() && parentWidget() == shield_->parentWidget();
    const QRect card = card_->geometry().translated(pos());
    // Inside the card: clear of the border's stroke and of the rounded corners.
    constexpr int edge = 2;
    const int corner = int(std::ceil(cornerRadius));
    if (!atRest || card.width() <= 2 * corner || card.height() <= 2 * corner) {
        shield_->hide();
        return;
    }
    if (shield_->geometry() != card) {
        shield_->setGeometry(card);
        QRegion inside(edge, corner, card.width() - 2 * edge, card.height() - 2 * corner);
        inside += QRegion(corner, edge, card.width() - 2 * corner, card.height() - 2 * edge);
        shield_->setMask(inside);
    }
    shield_->stackUnder(this);
    shield_->show();
}

bool ModuleSheet::settling() const {
    return closesOnly() && !openedByUser_ && Scheduler::main().now() - openedAt_ < settleSeconds;
}

bool ModuleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == default_ && event->type() == QEvent::KeyPress && settling() &&
        closingKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    const bool part = watched == head_ || watched == body_ || watched == foot_;
    if (part && event->type() == QEvent::LayoutRequest) {
        placeCard();
    } else if (!part && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (watched == parentWidget()) setGeometry(parentWidget()->rect());
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

void ModuleSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // One picture for the card's place and size, laid over what repaints beneath: the sheet stays
    // over a screen whose swirl keeps turning, and the veil over each of its frames would otherwise
    // be filled anew (and the card's shadow and ground drawn again where a light passes them).
    const QRect card = card_->geometry();
    ground_.draw(
        p, *this,
        [&](QPainter& q) {
            q.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.62f));
            paint::roundedShadow(q, card.translated(0, 10), cornerRadius, paint::colour(Theme::violet, 0.55), shadowRadius);

            const QPainterPath shape = paint::roundedRect(card, cornerRadius);
            q.fillPath(shape, paint::colour(Theme::sheetFill));
            QLinearGradient sheen(0, card.top(), 0, QRectF(card).center().y());
            sheen.setColorAt(0, paint::colour(Theme::violet, 0.22));
            sheen.setColorAt(1, paint::colour(Theme::violet, 0));
            q.fillPath(shape, sheen);
            paint::strokeInside(q, card, cornerRadius, paint::gradient(Theme::spectrumDiagonal(), card, 0.8), 1.2);
        },
        QStringLiteral("%1 %2 %3 %4").arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height()));
}

void ModuleSheet::mousePressEvent(QMouseEvent* event) {
    pressOnBackdrop_ = event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModuleSheet::mouseReleaseEvent(QMouseEvent* event) {
    const bool onBackdrop = !card_->geometry().contains(event->position().toPoint());
    if (pressOnBackdrop_ && onBackdrop && event->button() == Qt::LeftButton && onDismiss_) {
        pressOnBackdrop_ = false;
        onDismiss_();
        return;
    }
    pressOnBackdrop_ = false;
    event->accept();
}

ModuleSheet::~ModuleSheet() {
    delete shield_;
    // Focus moves while the base widget is torn down; by then this is no sheet to reveal it in.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    trap_->setActive(false);
    openedFrom_.giveBack(this);
    if (isVisible()) KeyQuiet::layerClosed(window());
}

void ModuleSheet::hideEvent(QHideEvent* event) {
    if (shield_) shield_->hide();
    trap_->setActive(false);
    openedFrom_.giveBack(this);
    // The key that closed the sheet is not repeated onto the stop behind it.
    KeyQuiet::layerClosed(window());
    QWidget::hideEvent(event);
}

void ModuleSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    placeShield();
    openedAt_ = Scheduler::main().now();
    if (default_) default_->installEventFilter(this);
    openedFrom_.remember(this, parentWidget());
    // Trapping from before the quiet below starts, which then still sees the keys the trap takes.
    trap_->setActive(true);
    // Return and Escape reach the sheet from the start, unless a field inside it already has focus.
    // A sheet whose Return only closes it (a result's Done) gives that button the focus, so its
    // ring shows where Return lands from the start. A confirmation opened while the keyboard is in
    // use (by a key) gives it to its action (else its default or cancel button), whose ring shows
    // at once, so the first Return does what the ring shows; a second press of the key that opened
    // it, before the sheet could be seen, does nothing. Opened by a click, it keeps the focus
    // itself, where no ring shows: its action starts only from a key on its own button.
    if (!isAncestorOf(QApplication::focusWidget())) {
        QAbstractButton* first = nullptr;
        if (default_ && !action_ && default_->isEnabled() && default_->isVisibleTo(this)) {
            first = default_;
        } else if (paint::focusVisible()) {
            for (QAbstractButton* button : {action_.data(), default_.data(), cancel_.data()}) {
                if (button && pressable(button) && button->isVisibleTo(this) &&
                    (button->focusPolicy() & Qt::TabFocus)) {
                    first = button;
                    break;
                }
            }
            // Kept quiet as after a layer closed: the key that opened it is not repeated onto the
            // control it gave the keyboard to.
            if (first) KeyQuiet::layerClosed(window());
        }
        if (first) {
            first->setFocus(Qt::OtherFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

void ModuleSheet::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (settling() && closingKey(event->key())) {
        event->accept();
        return;
    }
    // Here no button inside has the focus (a focused button takes both keys itself). An action
    // never starts from a key the user could not see land on it: the key shows where it is.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (plain && (enter || event->key() == Qt::Key_Space)) {
        if (action_ && action_->isEnabled() && action_->isVisible()) {
            action_->setFocus(Qt::TabFocusReason);
        } else if (enter && default_ && pressable(default_) && default_->isVisible()) {
            default_->click();
        }
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (cancel_) {
            if (pressable(cancel_)) {
                cancel_->click();
            }
        } else if (onDismiss_) {
            onDismiss_();
        } else if (closesOnly() && pressable(default_)) {
            // Nothing to cancel (a result): Escape closes it as its Done does.
            default_->click();
        }
        event->accept();
        return;
    }
    // Nothing behind the sheet hears a key while it is open: the arrows that a stop inside leaves
    // alone move among the sheet's own stops, up to either end, and every other key ends here.
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left)) trap_->step(false, false);
    if (plain && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right)) trap_->step(true, false);
    event->accept();
}

} // namespace vuzavo
