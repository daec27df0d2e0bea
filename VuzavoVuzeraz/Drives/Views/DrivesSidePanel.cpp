/*
 * Builds the drives column from the model and keeps it in step. User actions go straight to the
 * model, and refresh() reads the model back: it rebuilds the cards only when the listed drives
 * differ, sets the state of the controls and then lays them out. The control block takes the
 * height it needs at the bottom, and the scrolling list gets what remains. Scrolling by the user
 * and by the panel share one scroll bar, so the scrolling_ flag and the spring's state tell them
 * apart; followSelection_ remembers whether the selected card should stay in view when the room
 * changes.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"

#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesIconButton.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ArrowStrip.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vuzavo {

namespace {

using namespace drivespaint;

// The margin at the panel's left and right edges. DrivesIconButton::side is a different measure,
// the button's own edge length, and both appear together in the layout sums.
constexpr int side = 22;
// The list starts at this height; the refresh button, placed 30 px down, has to fit above it.
constexpr int headerHeight = 62;

// While either stage lasts, refresh() disables the refresh button, the chips and the erase button,
// and hint() stays empty.
bool busyStage(const DrivesModel& model) {
    return model.stage() == DrivesStage::speed || model.stage() == DrivesStage::formatting;
}

// The effect is created on the first dimming and reused after that. At full opacity it is removed,
// which also deletes it, so an undimmed widget is painted directly instead of through an offscreen
// picture.
void setDimmed(QWidget* widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (opacity >= 1) {
        if (effect) widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The top 6 px are spacing and the caption fills the 16 px below. With r.left() at 0 and a title
// 100 px wide, the text starts at 21 and the rule at 14 + 7 + 100 + 7 = 128, fading out at the
// right edge. Key and symbol name are captured by value because the painter outlives this call.
QWidget* groupHeader(const QString& key, const QString& symbolName, QWidget* parent) {
    return new PaintedWidget(QSize(DriveCard::cardWidth - 8, 6 + 16), [key, symbolName](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        const double y = r.top() + 6;
        const double h = r.height() - 6;
        const double box = paint::symbolBox(9.5);
        const QRectF icon(r.left() + (14 - box) / 2, y + (h - box) / 2, box, box);
        symbol(p, icon.center(), 9.5, symbolName, spectrum(icon));
        QFont font = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
        const QString title = paint::upper(text(key));
        const double width = paint::textWidth(title, font);
        p.setFont(font);
        p.setPen(paint::white(0.62));
        p.drawText(QRectF(r.left() + 14 + 7, y, width + 2, h), Qt::AlignLeft | Qt::AlignVCenter, title);
        const double ruleLeft = r.left() + 14 + 7 + width + 7;
        QLinearGradient rule(QPointF(ruleLeft, 0), QPointF(r.right(), 0));
        rule.setColorAt(0, paint::white(0.16));
        rule.setColorAt(1, paint::white(0));
        // A title that reaches the right edge leaves a rule of zero width, never a negative one.
        p.fillRect(QRectF(ruleLeft, y + h / 2, std::max(0.0, r.right() - ruleLeft), 1), rule);
    }, parent);
}

// The edge of the list where more cards lie beyond it: the panel's own ground fades in over the
// cards toward the edge, under a chevron pointing the way the list goes on.
class ListCue : public QWidget {
public:
    // Hides QWidget::height() inside this class, so the plain name below means this constant.
    static constexpr int height = 30;

    // Lies over the cards, so it lets the mouse through to them. It stays hidden until placeCues()
    // finds something beyond its edge.
    ListCue(bool below, QWidget* panel) : QWidget(panel), below_(below) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    // The ground is faded in an image of its own because DestinationIn scales the alpha of
    // whatever is already painted; used on the widget directly it would eat into the cards
    // beneath. The image is sized in device pixels to stay sharp on scaled screens.
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        QImage ground(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        ground.setDevicePixelRatio(ratio);
        ground.fill(Qt::transparent);
        {
            QPainter p(&ground);
            // Shifts the drawing into the panel's coordinates, so this strip of ground matches the
            // panel's own at the same place. The fade that follows is in the cue's coordinates,
            // hence the reset.
            p.translate(-pos());
            paint::sidePanel(p, QRectF(parentWidget()->rect()));
            p.resetTransform();
            QLinearGradient fade(0, 0, 0, height);
            // For the lower cue the alpha runs from 0 at the top to 235 at 21 px and 255 at the
            // bottom edge, 30 px. The upper cue mirrors this: 255 at 0, 235 at 9 px, 0 at 30 px.
            fade.setColorAt(below_ ? 0 : 1, QColor(0, 0, 0, 0));
            fade.setColorAt(below_ ? 0.7 : 0.3, QColor(0, 0, 0, 235));
            fade.setColorAt(below_ ? 1 : 0, QColor(0, 0, 0, 255));
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, width(), height), fade);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QPointF(0, 0), ground);
        // Puts the chevron 10 px from the outer edge, where the ground is nearly opaque: at 20 for
        // the lower cue and at 10 for the upper.
        const double y = below_ ? height - 10 : 10;
        symbol(p, QPointF(width() / 2.0, y), 11, below_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"),
               paint::white(0.8));
    }

private:
    bool below_;
};

} // namespace

DrivesSidePanel::DrivesSidePanel(DrivesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new Spinner(paint::colour(Theme::cyan), 12, this)),
      refresh_(new DrivesIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("drives.refresh"), this)),
      scroll_(new QScrollArea(this)), list_(new QWidget), listLayout_(new QVBoxLayout(list_)),
      cardArrows_(new ArrowStrip(ArrowStrip::Axis::vertical, this)),
      controls_(new QWidget(this)),
      start_(new GlowButton(QStringLiteral("drives.start"), QStringLiteral("speedometer"), controls_)),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), QStringLiteral("xmark"), 50, controls_)),
      format_(new QuietButton(QStringLiteral("drives.format"), QStringLiteral("eraser.fill"), 36, controls_)) {
    // Its ground is opaque (paint::sidePanel): what repaints in it never repaints the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(panelWidth);
    auto* caption = new Caption(QStringLiteral("module.drives"), paint::colour(Theme::cyan, 0.85), this);
    caption->move(side, 30 + (DrivesIconButton::side - caption->sizeHint().height()) / 2);
    caption->resize(caption->sizeHint());
    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.reload(); });

    // The spring drives the scroll bar by its value. The bar emits valueChanged inside setValue(),
    // so scrolling_ has to be set around the call, or the handler below could take the move for
    // the user's and change followSelection_.
    scrollMove_ = new Spring(0.3, 0.85, 0, this);
    connect(scrollMove_, &Spring::valueChanged, this, [this](double value) {
        scrolling_ = true;
        scroll_->verticalScrollBar()->setValue(int(std::lround(value)));
        scrolling_ = false;
    });
    scroll_->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden, but the vertical one still holds the offset and range that the rest of
    // the panel reads and sets.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    listLayout_->setContentsMargins(side - 4, 10 - 4, side - 4, 14);
    listLayout_->setSpacing(0);
    // The list is never made shorter than its cards: a scroll area that sized it before the first
    // listing's cards were laid out would otherwise stack them over each other.
    listLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    // The list was created without a parent; from here the scroll area owns it.
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false); // the scroll area turns it on; the panel's ground shows through
    // The cues are children of the panel, not of the list, so they stay put while the cards
    // scroll. They must exist before the bar is connected, since both handlers below lead to
    // placeCues(), which uses them.
    cueAbove_ = new ListCue(false, this);
    cueBelow_ = new ListCue(true, this);
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // The user scrolling the selected card out of view lets it go; scrolling it back takes it up.
        if (!scrolling_ && !scrollMove_->isMoving()) followSelection_ = selectionInView();
        placeCues();
    });
    // A changed range means that the list or the view changed its height, which can push the
    // selected card out of view without any scrolling.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        keepSelectionInView();
        placeCues();
    });
    // Resizes of the list and its viewport are seen through eventFilter(), as neither widget is
    // subclassed.
    list_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    empty_ = new PaintedWidget(QSize(DriveCard::cardWidth, 60), [](QPainter& p, const QRectF& r) {
        p.setFont(paint::font(12.5, QFont::Normal));
        p.setPen(paint::secondaryText());
        p.drawText(r.adjusted(0, 40, 0, 0), Qt::AlignHCenter | Qt::AlignTop, text(QStringLiteral("drives.none")));
    }, list_); // owned by the list from the start: a panel gone before its first listing frees it too
    empty_->hide();
    {
        const QFont font = paint::font(11, QFont::Medium);
        const double box = paint::symbolBox(10);
        const double width = DriveCard::cardWidth - 8;
        // Measures the wrapped notice at the width left after the symbol and its 6 px gap. The
        // painter must use the same font and insets, or the text would be cut off: a text 26.4 px
        // high gives 27 + 10 = 37, of which 4 px lie above the text and 6 below.
        const double textHeight = QFontMetricsF(font)
                                      .boundingRect(QRectF(0, 0, width - box - 6, 1e4), Qt::TextWordWrap,
                                                    text(QStringLiteral("drives.readOnlyListing")))
                                      .height();
        readOnly_ = new PaintedWidget(QSize(int(width), int(std::ceil(textHeight)) + 10), [font, box](QPainter& p,
                                                                                                  const QRectF& r) {
            const QColor amber = paint::colour(Theme::amber, 0.9);
            p.setRenderHint(QPainter::Antialiasing);
            symbol(p, QPointF(r.left() + box / 2, r.top() + 4 + paint::lineHeight(font) / 2), 10,
                   QStringLiteral("info.circle.fill"), amber);
            p.setFont(font);
            p.setPen(amber);
            p.drawText(r.adjusted(box + 6, 4, 0, -6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                       text(QStringLiteral("drives.readOnlyListing")));
        }, list_);
        readOnly_->hide();
    }

    // Controls.
    auto* chipArrows = new ArrowStrip(ArrowStrip::Axis::horizontal, this);
    // Chip i stands for DrivesModel::sizes[i], and refresh() relies on the same pairing, so the
    // model must list at least as many sizes as there are chips.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const std::int64_t size = DrivesModel::sizes[i];
        chips_[i] = new Chip(drivespaint::bytes(size), {}, false, controls_);
        chipArrows->add(chips_[i]);
        connect(chips_[i], &QAbstractButton::clicked, this, [this, size] { model_.setTestSize(size); });
    }
    // Asks hint() at each painting, so the text follows the model. The height of 30 is
    // provisional; layoutControls() sets the real one from the same font and insets.
    hint_ = new PaintedWidget(QSize(panelWidth - 2 * side, 30), [this](QPainter& p, const QRectF& r) {
        const QColor amber = paint::colour(Theme::amber, 0.9);
        p.setRenderHint(QPainter::Antialiasing);
        const double box = paint::symbolBox(10);
        const QFont font = paint::font(11, QFont::Medium);
        symbol(p, QPointF(r.left() + box / 2, r.top() + paint::lineHeight(font) / 2), 10, QStringLiteral("info.circle.fill"),
               amber);
        p.setFont(font);
        p.setPen(amber);
        paint::drawWrapped(p, r.adjusted(box + 6, 0, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, hint());
    }, controls_);
    connect(start_, &QAbstractButton::clicked, this, [this] { model_.startSpeedTest(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelSpeedTest(); });
    connect(format_, &QAbstractButton::clicked, this, [this] {
        // The selection is looked up at the click, not when the button was shown, and may be null
        // by then.
        if (const DriveItem* drive = model_.selectedDrive()) model_.requestFormat(*drive);
    });
    auto* sizeCaption = new Caption(QStringLiteral("drives.testSize"), paint::white(0.6), controls_);
    // layoutControls() finds the caption by this name and uses the result directly, so both
    // strings must stay the same.
    sizeCaption->setObjectName(QStringLiteral("sizeCaption"));
    // The list's cards take the focus themselves (the area scrolls to them); the area itself is
    // no stop.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // An empty volume list equals the initial listedVolumes_, so the first refresh() may not
    // rebuild anything; this call gives the controls their order in that case.
    chainControls(refresh_);
    refresh();
}

// Start and cancel are both chained although only one shows at a time: Qt skips hidden and
// disabled widgets when tabbing, so the order need not change with the stage.
void DrivesSidePanel::chainControls(QWidget* previous) {
    // Keyboard order below the list, as the controls stand: the size chips, then the actions.
    std::vector<QWidget*> order(chips_.begin(), chips_.end());
    order.insert(order.end(), {start_, cancel_, format_});
    for (QWidget* next : order) {
        setTabOrder(previous, next);
        previous = next;
    }
}

// Gives null when no card has the id, which callers must expect: the model can select a drive
// before its card has been built.
DriveCard* DrivesSidePanel::card(const std::string& id) const {
    for (auto* card : cards_) {
        if (card->drive().id == id) return card;
    }
    return nullptr;
}

bool DrivesSidePanel::fits(std::int64_t size) const {
    const DriveItem* drive = model_.selectedDrive();
    // The margin is counted in decimal bytes and the limit itself is enough: a size of
    // 1,000,000,000 fits with exactly 2,000,000,000 free and not with one byte less. With no
    // selection, or a drive that is not writable, no size fits.
    return drive && drive->isWritable && drive->free >= size + 1'000'000'000;
}

QString DrivesSidePanel::hint() const {
    auto key = model_.blockerKey();
    // Before the first listing or during a run the reason is held back, though refresh() still
    // disables start for as long as the model reports a blocker.
    if (!key || !model_.hasLoaded() || busyStage(model_)) return {};
    return text(QString::fromStdString(*key));
}

// isHidden() asks for the widget's own state, so the answer also holds while the panel itself is
// not on screen.
bool DrivesSidePanel::showsEmptyText() const { return !empty_->isHidden(); }

bool DrivesSidePanel::showsReadOnlyNotice() const { return !readOnly_->isHidden(); }

QRect DrivesSidePanel::shownPart() const {
    return QRect(QPoint(0, scroll_->verticalScrollBar()->value()), scroll_->viewport()->size());
}

bool DrivesSidePanel::continuesAbove() const { return !cueAbove_->isHidden(); }

bool DrivesSidePanel::continuesBelow() const { return !cueBelow_->isHidden(); }

// The card must be in view whole. At offset 100 with a view 300 px high, rows 100 to 399 show: a
// card 80 px high at 320 just fits, one of 81 px does not. No selection, or one without a card,
// counts as not in view.
bool DrivesSidePanel::selectionInView() const {
    const auto id = model_.selectedID();
    DriveCard* selected = id ? card(*id) : nullptr;
    if (!selected) return false;
    return shownPart().contains(QRect(selected->mapTo(list_, QPoint(0, 0)), selected->size()));
}

void DrivesSidePanel::keepSelectionInView() {
    const auto id = model_.selectedID();
    DriveCard* selected = id ? card(*id) : nullptr;
    // A running spring is left alone, since an immediate jump would be overwritten by its next
    // step.
    if (!followSelection_ || !selected || scrollMove_->isMoving() || selectionInView()) return;
    // The least move, as for a new selection, but at once: the room changed under the user's eyes.
    scrolling_ = true;
    scroll_->verticalScrollBar()->setValue(offsetShowing(selected));
    scrolling_ = false;
}

// At offset 100 with a view of 300, a card from 350 to 450 gives 450 - 300 = 150, one from 60 to
// 160 gives 60, and one already whole in view leaves 100 unchanged.
int DrivesSidePanel::offsetShowing(QWidget* card) const {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const int view = scroll_->viewport()->height();
    const int top = card->mapTo(list_, QPoint(0, 0)).y();
    const int bottom = top + card->height();
    int target = bar->value();
    if (top < target) {
        target = top;
    } else if (bottom > target + view) {
        target = bottom - view;
    }
    // Keeps the target within what the bar can reach, so revealCard() can compare it with the
    // bar's value and the spring is not sent to an offset beyond the list.
    return std::clamp(target, bar->minimum(), bar->maximum());
}

void DrivesSidePanel::placeCues() {
    const QRect area = scroll_->geometry();
    cueAbove_->setGeometry(area.left(), area.top(), area.width(), ListCue::height);
    // QRect::bottom() is the last row inside, hence the + 1: an area from 62 with a height of 400
    // ends at row 461, and the cue covers rows 432 to 461.
    cueBelow_->setGeometry(area.left(), area.bottom() + 1 - ListCue::height, area.width(), ListCue::height);
    // Only cards and their group captions count: the list's own margins beyond an edge hide nothing.
    int first = INT_MAX, last = INT_MIN;
    auto span = [&](const QWidget* item) {
        first = std::min(first, item->y());
        last = std::max(last, item->geometry().bottom());
    };
    for (const QWidget* header : headers_) span(header);
    for (const DriveCard* card : cards_) span(card);
    const QRect shown = shownPart();
    // Below 60 px the two cues would overlap and cover the whole view.
    const bool room = area.height() >= 2 * ListCue::height && first <= last;
    // Both comparisons are strict because the rows are inclusive: a card whose last row is the
    // last row shown hides nothing.
    cueAbove_->setVisible(room && first < shown.top());
    cueBelow_->setVisible(room && last > shown.bottom());
    cueAbove_->raise();
    cueBelow_->raise();
}

bool DrivesSidePanel::eventFilter(QObject* watched, QEvent* event) {
    // The list's cards were laid out anew or its room changed: keep the selected card in sight.
    if ((watched == list_ || watched == scroll_->viewport()) && event->type() == QEvent::Resize) {
        keepSelectionInView();
        placeCues();
    }
    // A card (or a button on it) that takes the keyboard focus comes into view at once.
    if (event->type() == QEvent::FocusIn) {
        // Climbs from the focused widget, which may be a button inside a card, until it meets a
        // card or reaches the list.
        for (QWidget* at = qobject_cast<QWidget*>(watched); at && at != list_; at = at->parentWidget()) {
            if (std::find(cards_.begin(), cards_.end(), at) != cards_.end()) {
                revealCard(at, true);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces all cards and captions and rebuilds the layout, the arrow-key strip and the tab order
// with them. The old widgets go through deleteLater(), so a card whose own handler led here is not
// destroyed while that handler still runs. The arrow strip is cleared first, before its cards go.
void DrivesSidePanel::rebuildList() {
    cardArrows_->clear();
    for (auto* card : cards_) card->deleteLater();
    for (auto* header : headers_) header->deleteLater();
    cards_.clear();
    headers_.clear();
    groupKeys_.clear();
    while (listLayout_->count() > 0) delete listLayout_->takeAt(0);
    // The loop above deleted the layout items, not the widgets, so the notice and the empty text
    // survive and are added again on each rebuild.
    listLayout_->addWidget(readOnly_, 0, Qt::AlignLeft);
    // An empty group adds no caption and no key, so groups() names only groups that have cards.
    auto group = [&](const QString& key, const QString& symbolName, const std::vector<DriveItem>& drives) {
        if (drives.empty()) return 0;
        auto* header = groupHeader(key, symbolName, list_);
        headers_.push_back(header);
        groupKeys_ << key;
        listLayout_->addSpacing(4);
        listLayout_->addWidget(header, 0, Qt::AlignLeft);
        listLayout_->addSpacing(4);
        for (const auto& drive : drives) {
            auto* card = new DriveCard(model_, drive, list_);
            card->setFixedWidth(DriveCard::cardWidth);
            cards_.push_back(card);
            cardArrows_->add(card);
            card->installEventFilter(this);
            listLayout_->addWidget(card, 0, Qt::AlignLeft);
        }
        // The cast makes both returns int, as a lambda without a declared return type requires.
        return int(drives.size());
    };
    counts_.first = group(QStringLiteral("drives.groupMac"), QStringLiteral("laptopcomputer"), model_.internalDrives());
    counts_.second =
        group(QStringLiteral("drives.groupExternal"), QStringLiteral("cable.connector"), model_.externalDrives());
    listLayout_->addWidget(empty_, 0, Qt::AlignHCenter);
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    listLayout_->addStretch(1);
    // Keyboard order: the cards in list order after the refresh button, then the controls.
    QWidget* previous = refresh_;
    for (auto* card : cards_) {
        setTabOrder(previous, card);
        previous = card;
        for (QWidget* button : {static_cast<QWidget*>(card->formatButton()), static_cast<QWidget*>(card->ejectButton())}) {
            // A card may lack either button; the chain then passes over it.
            if (!button) continue;
            button->installEventFilter(this);
            setTabOrder(previous, button);
            previous = button;
        }
    }
    // With no cards, previous is still the refresh button, and the controls follow it directly.
    chainControls(previous);
}

// Brings the panel in line with the model and may be called at any time. The order matters: the
// list is rebuilt before its cards are refreshed, and the visibility of hint and erase is settled
// before layoutControls() reserves room for them.
void DrivesSidePanel::refresh() {
    const bool busy = busyStage(model_);
    spinner_->setVisible(model_.isLoading());
    refresh_->setActionEnabled(!busy);
    std::vector<std::string> volumes;
    // Comparing these strings catches added, removed, reordered and renamed drives at once. The
    // line break keeps id and name apart, so "a" with "bc" does not equal "ab" with "c".
    for (const auto& drive : model_.volumes()) volumes.push_back(drive.id + '\n' + drive.name);
    bool changedList = volumes != listedVolumes_;
    if (!changedList) {
        // Same drives: a change in what a card shows (free space, a rename) rebuilds it too.
        for (auto* card : cards_) {
            auto it = std::find_if(model_.volumes().begin(), model_.volumes().end(),
                                   [&](const DriveItem& d) { return d.id == card->drive().id; });
            if (it == model_.volumes().end() || !(*it == card->drive())) changedList = true;
        }
    }
    if (changedList) {
        listedVolumes_ = volumes;
        rebuildList();
    }
    // An empty list says so only after a listing has arrived; until then its emptiness means
    // nothing yet.
    empty_->setVisible(model_.hasLoaded() && model_.volumes().empty());
    readOnly_->setVisible(model_.readOnlyReason().has_value());
    for (auto* card : cards_) card->refresh();
    // Chips.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const std::int64_t size = DrivesModel::sizes[i];
        const bool fit = fits(size);
        chips_[i]->setSelected(size == model_.testSize());
        // A run disables the chips but does not add the dimming below, which is kept for sizes
        // that do not fit.
        chips_[i]->setEnabled(fit && !busy);
        setDimmed(chips_[i], fit ? 1 : 0.35);
    }
    const bool speed = model_.stage() == DrivesStage::speed;
    // Start and cancel share one place in the layout, so exactly one of them is shown.
    start_->setVisible(!speed);
    cancel_->setVisible(speed);
    start_->setTitleKey(model_.stage() == DrivesStage::result ? QStringLiteral("drives.again")
                                                              : QStringLiteral("drives.start"));
    start_->setBusy(model_.stage() == DrivesStage::formatting);
    start_->setActionEnabled(!model_.blockerKey());
    const DriveItem* selected = model_.selectedDrive();
    format_->setVisible(selected && selected->canFormat);
    format_->setEnabled(!busy);
    hint_->setVisible(!hint().isEmpty());
    // A new selection scrolls its card into view; the first one seen does not.
    if (selectionSeen_ && model_.selectedID() != shownSelection_ && model_.selectedID()) {
        // The new variable hides the method of the same name even in its own initialiser, so
        // this-> is needed.
        if (auto* card = this->card(*model_.selectedID())) revealCard(card);
    }
    selectionSeen_ = true;
    shownSelection_ = model_.selectedID();
    // The control block may have grown or shrunk, which changes the list's room, so the selection
    // is checked again right after.
    layoutControls();
    keepSelectionInView();
    update();
}

void DrivesSidePanel::resizeEvent(QResizeEvent*) { layoutControls(); }

void DrivesSidePanel::revealCard(QWidget* card, bool atOnce) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = offsetShowing(card);
    // Set before the early return, so a newly selected card that needs no scrolling is followed
    // too, even if the user had scrolled the previous one away.
    followSelection_ = true;
    if (target == bar->value()) return;
    // A panel that is not visible gains nothing from a spring, so it jumps as well. The spring is
    // settled on the target first, so that it agrees with the bar.
    if (atOnce || Motion::reduced() || !isVisible()) {
        scrollMove_->setTarget(target);
        scrollMove_->finish();
        scrolling_ = true;
        bar->setValue(target);
        scrolling_ = false;
        return;
    }
    // Start from where the list stands now (the user may have scrolled since the last move).
    if (!scrollMove_->isMoving()) {
        scrollMove_->setTarget(bar->value());
        scrollMove_->finish();
    }
    scrollMove_->setTarget(target);
}

// Stacks the rows downward inside the block, with y as the running height, then anchors the block
// to the panel's bottom by that total. The erase row, for example, adds 11 + 36 = 47 px when
// shown, and the list loses just as much.
void DrivesSidePanel::layoutControls() {
    const int inner = panelWidth - 2 * side;
    // The spinner is 12 px wide and stands 8 px left of the refresh button, centred on its height.
    spinner_->move(panelWidth - side - DrivesIconButton::side - 8 - 12, 30 + (DrivesIconButton::side - 12) / 2);
    refresh_->move(panelWidth - side - DrivesIconButton::side, 30);
    // Control block from the bottom up.
    int y = 14;
    auto* sizeCaption = controls_->findChild<Caption*>(QStringLiteral("sizeCaption"));
    int chipRight = inner;
    // Placed from the right so the last chip ends flush with the buttons below. With chips 60 px
    // wide and inner at 356, their offsets are 296, 230 and 164; chipRight ends at 158 and the
    // caption gets 152. hintSize is the chip's preferred size and has nothing to do with hint_.
    for (int i = int(chips_.size()) - 1; i >= 0; --i) {
        const QSize hintSize = chips_[std::size_t(i)]->sizeHint();
        chipRight -= hintSize.width();
        chips_[std::size_t(i)]->setGeometry(side + chipRight, y, hintSize.width(), Chip::fixedHeight);
        chipRight -= 6;
    }
    sizeCaption->setGeometry(side, y + (Chip::fixedHeight - sizeCaption->sizeHint().height()) / 2,
                             std::max(0, chipRight - 6), sizeCaption->sizeHint().height());
    y += Chip::fixedHeight + 11;
    // isVisibleTo() also answers correctly before the panel is first shown, when isVisible() would
    // be false and the row would get no room.
    if (hint_->isVisibleTo(controls_)) {
        const QFont font = paint::font(11, QFont::Medium);
        const QFontMetricsF metrics(font);
        const double box = paint::symbolBox(10);
        // Caps the hint at two lines, so a long text in a narrow column cannot push the list away.
        // The width matches the one the hint is painted with.
        const int h = int(std::ceil(std::min(
            metrics.boundingRect(QRectF(0, 0, inner - box - 6, 1e4), Qt::TextWordWrap, hint()).height(),
            metrics.lineSpacing() * 2)));
        hint_->setGeometry(side, y, inner, h);
        y += h + 11;
    }
    start_->setGeometry(side, y, inner, GlowButton::fixedHeight);
    cancel_->setGeometry(side, y, inner, 50);
    y += 50;
    if (format_->isVisibleTo(controls_)) {
        y += 11;
        format_->setGeometry(side, y, inner, 36);
        y += 36;
    }
    y += 20;
    controls_->setGeometry(0, height() - y, panelWidth, y);
    // In a panel too short for header and controls together, the list shrinks to nothing instead
    // of getting a negative height.
    scroll_->setGeometry(0, headerHeight, panelWidth, std::max(0, height() - y - headerHeight));
    // The cues are in no layout and take their place from the list area's geometry, so they follow
    // it by hand.
    placeCues();
}

void DrivesSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Has to cover the whole widget: with WA_OpaquePaintEvent Qt clears nothing beforehand, and
    // the nearly transparent fills below need this ground under them.
    paint::sidePanel(p, QRectF(rect()));
    // The control block's ground and its top line.
    const QRectF block(0, controls_->y(), width(), height() - controls_->y());
    p.fillRect(block, paint::white(0.03));
    p.fillRect(QRectF(0, block.top(), width(), 1), paint::white(0.08));
}

} // namespace vuzavo
