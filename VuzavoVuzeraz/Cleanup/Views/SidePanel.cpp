/*
 * Turns the scan model's phase, categories and failures into the widgets of one column and turns
 * presses back into calls on the model. The model's changed signal leads to refresh, which reads
 * all texts, the button's look and the card list anew, while phaseChanged handles only scrolling.
 * The list is rebuilt by key: a widget already in the column is updated in place and only a
 * missing one is created. Several paths report the frames of the list and its cards: layout,
 * scrolling, moving, resizing and showing. The constructor must have made every widget and fader
 * before its first refresh.
 */
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardColumn.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanSummary.h"
#include "VuzavoVuzeraz/Cleanup/Views/FailureList.h"
#include "VuzavoVuzeraz/Cleanup/Views/ReadyPreview.h"
#include "VuzavoVuzeraz/Cleanup/Views/RemovalMix.h"
#include "VuzavoVuzeraz/Cleanup/Views/SectionHeader.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanelHeader.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/AccessBanner.h"
#include "VuzavoVuzeraz/Effects/Views/BrandRow.h"
#include "VuzavoVuzeraz/Effects/Views/SidePanelFader.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace vuzavo {

namespace {

constexpr int sidePadding = CardColumn::sidePadding;
constexpr double bumpScale = 1.018;
// In seconds, and longer than the 500 ms of the scroll to the top that starts as a scan ends, so
// that scroll is over before the list goes to the card.
constexpr double scrollToDelay = 0.9;

QString sectionRaw(CleanupSection section) {
    // The view need not end in a null character, so its length is passed along; fromLatin1 copies
    // the characters, and the result does not depend on the view afterwards.
    const std::string_view raw = rawValue(section);
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

// The card area: the ready preview and the clean summary behind and in front of the list, all
// filling the area; it swells a little when bumped.
class CardArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The callback is set only after the widget exists, so a resize before that finds it
        // empty.
        if (onResize) {
            onResize();
        }
    }
};

// Fades the list out towards its top and bottom edges.
void maskEdges(QWidget* viewport) {
    // An effect from an earlier call is reused and only its mask replaced. A new one needs its
    // opacity set to 1, as Qt's default of 0.7 would dim the whole list. The viewport owns the
    // effect.
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(viewport->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        effect->setOpacity(1);
        viewport->setGraphicsEffect(effect);
    }
    // At least 1, since the stops below divide by it and a viewport not laid out yet can be 0
    // high.
    const double h = std::max(1, viewport->height());
    QLinearGradient mask(0, 0, 0, h);
    mask.setColorAt(0, QColor(0, 0, 0, 0));
    // The stops are fractions of the height: at 400 the list is opaque from 8 / 400 = 0.02 to 1 -
    // 16 / 400 = 0.96. In a very low viewport the 0.5 limits keep the two stops from crossing: at
    // 10 they would be 0.8 and -0.6, and both become 0.5.
    mask.setColorAt(std::min(0.5, 8 / h), QColor(0, 0, 0, 255));
    mask.setColorAt(std::max(0.5, 1 - 16 / h), QColor(0, 0, 0, 255));
    mask.setColorAt(1, QColor(0, 0, 0, 0));
    effect->setOpacityMask(mask);
}

// The fade is drawn only while the list holds entries: an empty list would still be drawn into a
// picture of its own and masked on every repaint of the panel (the backdrop's drift repaints it).
class EdgeMask : public QObject {
public:
    // The viewport is the parent and so deletes the mask. maskEdges comes before follow, which can
    // only switch an effect that already exists.
    EdgeMask(QWidget* viewport, QWidget* content) : QObject(viewport), viewport_(viewport), content_(content) {
        viewport->installEventFilter(this);
        content->installEventFilter(this);
        maskEdges(viewport);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The gradient is laid out in pixels of the viewport's height, so a new height needs a new
        // mask.
        if (watched == viewport_ && event->type() == QEvent::Resize) {
            maskEdges(viewport_);
        }
        if (watched == content_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)) {
            // A child that goes is still half destroyed here; look once it is gone.
            QMetaObject::invokeMethod(this, &EdgeMask::follow, Qt::QueuedConnection);
            follow();
        }
        // False lets the event go on to the widget; the filter only watches.
        return false;
    }

private:
    void follow() {
        const bool entries = !content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
        // The effect is touched only when its state really differs, so adding the tenth card to
        // nine switches nothing.
        if (QGraphicsEffect* effect = viewport_->graphicsEffect(); effect && effect->isEnabled() != entries) {
            effect->setEnabled(entries);
        }
    }

    QWidget* viewport_;
    QWidget* content_;
};

} // namespace

// The widgets start without a parent and get one below from the layouts or setParent. phase_ takes
// the model's phase at once, so the phaseChanged call at the end sees no change of phase and does
// not scroll.
SidePanel::SidePanel(ScanModel& model, VoicePlayer* voice, PointerState* pointer, CardFramesKey* frames,
                     QWidget* parent)
    : QWidget(parent), model_(model), pointer_(pointer), frames_(frames), phase_(model.phase()),
      brand_(new BrandRow(voice)), header_(new SidePanelHeader), selectionBar_(new QWidget),
      selectAll_(new SelectAllControl(model.overallSelection())), banner_(new AccessBanner), cardArea_(new CardArea),
      preview_(new ReadyPreview), list_(new QScrollArea), column_(new CardColumn),
      button_(new GlowButton(QStringLiteral("button.scan"), QStringLiteral("scope"))),
      bumpAnimation_(new QVariantAnimation(this)), scroll_(new QVariantAnimation(this)),
      tasks_(std::make_unique<TaskScope>(Scheduler::main())) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QVBoxLayout;
    head->setContentsMargins(sidePadding, 30, sidePadding, 0);
    head->setSpacing(0);
    head->addWidget(brand_);
    head->addSpacing(22);
    head->addWidget(header_);
    // The bar is an 18-point line; the control's focus ring reaches beyond it into the spacing
    // around, which gives that room back, so nothing moves.
    const int ringRoom = std::max(0, selectAll_->sizeHint().height() - 18);
    // The room is split above and below the bar. With a control 26 high ringRoom is 8: 4 comes off
    // this spacing, the bar is 26 high, and its 18-point line still starts 4 + 4 = 8 below the
    // header. The later gaps subtract ringRoom - ringRoom / 2, so for an odd value the two parts
    // still add up to the whole.
    head->addSpacing(8 - ringRoom / 2);
    auto* bar = new QHBoxLayout(selectionBar_);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->addWidget(selectAll_, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    selectionBar_->setFixedHeight(18 + ringRoom);
    head->addWidget(selectionBar_);
    // The gap above the banner is a margin of this box, so hiding the box takes the gap away
    // together with the banner.
    bannerBox_ = new QWidget;
    auto* bannerLayout = new QVBoxLayout(bannerBox_);
    bannerLayout->setContentsMargins(0, 10 - (ringRoom - ringRoom / 2), 0, 0);
    bannerLayout->addWidget(banner_);
    head->addWidget(bannerBox_);
    // Until this call the head layout belongs to no widget; adding it to the panel's layout makes
    // the panel the parent of the widgets in it.
    column->addLayout(head);

    column->addSpacing(6 - (ringRoom - ringRoom / 2));
    column->addWidget(cardArea_, 1);
    // The preview and the list overlap and are in no layout: layoutCardArea sets their geometry.
    // The list gets its parent second and therefore lies above the preview.
    preview_->setParent(cardArea_);
    list_->setParent(cardArea_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position: scrollOffset reads it, and both kinds
    // of scrolling set it.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setWidgetResizable(true);
    list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Tab goes through the cards themselves; the list scrolls to the one that takes the focus.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->viewport()->setAutoFillBackground(false);
    list_->setWidget(column_);
    column_->setAutoFillBackground(false);
    new EdgeMask(list_->viewport(), column_);
    static_cast<CardArea*>(cardArea_)->onResize = [this] { layoutCardArea(); };

    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(sidePadding, 12, sidePadding, 18);
    foot->setSpacing(0);
    foot->addWidget(button_);
    foot->addSpacing(10);
    foot->addWidget(new TrashNotice);
    column->addLayout(foot);

    barFader_ = new SidePanelFader(selectionBar_, 0.3, true);
    previewFader_ = new SidePanelFader(preview_, 0.3, false);

    connect(button_, &QAbstractButton::clicked, this, &SidePanel::pressMain);
    connect(selectAll_, &SelectAllControl::selectAll, this, [this](bool selected) { model_.setAll(selected); });
    connect(&model_, &ScanModel::changed, this, &SidePanel::refresh);
    connect(&model_, &ScanModel::phaseChanged, this, [this](ScanPhase, ScanPhase to) { phaseChanged(to); });
    // Scrolling moves the cards without resizing anything, so their frames have to be reported
    // from here as well.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SidePanel::reportFrames);

    scroll_->setDuration(500);
    scroll_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { list_->verticalScrollBar()->setValue(value.toInt()); });

    // The bump: out with an ease over 0.14 s after 0.34 s, then a bouncy spring back from 0.5 s.
    bumpAnimation_->setStartValue(0.0);
    // The value runs linearly from 0 to 2 over 2000 ms, so it is the time in seconds since the
    // start.
    bumpAnimation_->setEndValue(2.0);
    bumpAnimation_->setDuration(2000);
    connect(bumpAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        double swell = 0;
        // At t = 0.41 u is 0.5 and the swell 0.75, a scale of 1.0135. From 0.48 u stays at 1 and
        // holds the full swell until the spring takes over at 0.5, where it also starts at 1, so
        // there is no jump.
        if (t >= 0.34 && t < 0.5) {
            const double u = std::min(1.0, (t - 0.34) / 0.14);
            swell = 1 - (1 - u) * (1 - u);
        } else if (t >= 0.5) {
            // A damped oscillation with a period of 0.5 s before damping. As zeta is below 1 the
            // square root is real and the swell swings past 0, which takes the scale slightly
            // below 1 before it settles.
            const double omega = 2 * M_PI / 0.5;
            const double zeta = 0.45;
            const double damped = omega * std::sqrt(1 - zeta * zeta);
            const double s = t - 0.5;
            swell = std::exp(-zeta * omega * s) * (std::cos(damped * s) + zeta * omega / damped * std::sin(damped * s));
        }
        // The second argument is the middle of the visible part in the column's own coordinates:
        // scrolled by 100 in a viewport 400 high, it is 300.
        column_->setSwell(1 + (bumpScale - 1) * swell, scrollOffset() + list_->viewport()->height() / 2.0);
    });
    // The spring only approaches 0, so the end sets the scale to exactly 1.
    connect(bumpAnimation_, &QVariantAnimation::finished, this, [this] { column_->setSwell(1, 0); });

    refresh();
    phaseChanged(phase_);
}

SidePanel::~SidePanel() {
    // frames_ is a QPointer and is null if the object was destroyed before the panel.
    if (frames_) {
        frames_->withdraw(CardFramesKey::listKey);
    }
}

void SidePanel::setShock(std::optional<double> shock) {
    // Only a value that differs from the last one bumps: none to 2.5 does, 2.5 again does not, and
    // neither does going back to none. After that 2.5 bumps once more. The value is kept even when
    // reduced motion leaves the bump out.
    const bool bump = shock && shock != shock_;
    shock_ = shock;
    if (bump && !Motion::reduced()) {
        bumpAnimation_->stop();
        bumpAnimation_->start();
    }
}

bool SidePanel::isBumped() const { return bumpAnimation_->state() == QAbstractAnimation::Running; }

QString SidePanel::headline() const {
    switch (model_.phase()) {
    case ScanPhase::ready:
        return vuzavo::text(QStringLiteral("headline.ready"));
    case ScanPhase::scanning:
        return vuzavo::text(QStringLiteral("headline.scanning"));
    case ScanPhase::done:
        // Asked before the selected total, because a total of 0 alone cannot tell an empty result
        // from one in which everything is deselected.
        if (model_.foundCount() == 0) {
            return vuzavo::text(QStringLiteral("headline.nothing"));
        }
        if (model_.selectedTotal() == 0) {
            return vuzavo::text(QStringLiteral("headline.noneSelected"));
        }
        return vuzavo::text(QStringLiteral("headline.done"), {ByteFormat::string(model_.selectedTotal())});
    case ScanPhase::cleaning:
        return vuzavo::text(QStringLiteral("headline.cleaning"));
    case ScanPhase::clean:
        return vuzavo::text(QStringLiteral("headline.clean"));
    }
    return {};
}

namespace {
// How the targets of the running or last clean leave their place.
RemovalMix cleanedRemoval(const ScanModel& model) {
    std::size_t permanent = 0;
    // A target whose category is not found is not counted as permanent but still counts in the
    // size: with three targets, one permanent and one unknown, the mix is made from 1 of 3.
    for (const std::string& id : model.cleaningTargets()) {
        const ScanCategory* category = model.category(id);
        if (category && category->removal != RemovalMethod::trash) ++permanent;
    }
    return removalMix(permanent, model.cleaningTargets().size());
}
} // namespace

QString SidePanel::subline() const {
    const QLocale locale;
    switch (model_.phase()) {
    case ScanPhase::ready:
        return vuzavo::text(QStringLiteral("subline.ready"));
    case ScanPhase::scanning:
        return vuzavo::text(QStringLiteral("subline.scanning"),
                            {locale.toString(model_.finishedCount()), locale.toString(model_.scanCount())});
    case ScanPhase::done: {
        if (model_.foundCount() == 0) {
            return vuzavo::text(QStringLiteral("subline.nothing"));
        }
        // The selected categories counted in place, without copying their items.
        int selected = 0;
        for (const ScanCategory& category : model_.categories()) {
            // A category counts by its selected bytes, so one without any selected byte is left
            // out.
            if (category.selectedBytes() > 0) {
                ++selected;
            }
        }
        return vuzavo::text(QStringLiteral("subline.done"),
                            {locale.toString(selected), locale.toString(model_.foundCount())});
    }
    case ScanPhase::cleaning:
        switch (cleanedRemoval(model_)) {
        case RemovalMix::trash:
            return vuzavo::text(QStringLiteral("subline.cleaning"));
        case RemovalMix::mixed:
            return vuzavo::text(QStringLiteral("subline.cleaningMixed"));
        case RemovalMix::permanent:
            return vuzavo::text(QStringLiteral("subline.cleaningPermanent"));
        }
        return {};
    case ScanPhase::clean:
        // The order decides: failures hide every other outcome, then a clean without permanent
        // removal gets the plain text, and only the rest is told apart by its mix.
        if (!model_.failures().empty()) {
            return vuzavo::countText(QStringLiteral("result.failed"), qint64(model_.failures().size()));
        }
        if (!model_.cleanedPermanently()) {
            return vuzavo::text(QStringLiteral("subline.clean"));
        }
        switch (cleanedRemoval(model_)) {
        case RemovalMix::trash: // not with a permanent category among the targets
        case RemovalMix::mixed: {
            // What was freed but not moved to the Trash was deleted: 5 GB freed with 3 GB trashed
            // gives 2 GB deleted. If either figure is below one byte, the text without figures is
            // used.
            const std::int64_t trashed = model_.trashedTotal();
            const std::int64_t deleted = model_.freedTotal() - trashed;
            if (trashed >= 1 && deleted >= 1)
                return vuzavo::text(QStringLiteral("subline.cleanMixedFigures"),
                                    {ByteFormat::string(trashed), ByteFormat::string(deleted)});
            return vuzavo::text(QStringLiteral("subline.cleanMixed"));
        }
        case RemovalMix::permanent: {
            // "The Trash was emptied" only when nothing of it was left selected-out or failed.
            const ScanCategory* trash = model_.category("trash");
            const bool emptied = model_.emptiedTrash() && trash && trash->bytes == 0;
            return vuzavo::text(emptied ? QStringLiteral("subline.cleanPermanent")
                                        : QStringLiteral("subline.cleanDeleted"));
        }
        }
        return {};
    }
    return {};
}

bool SidePanel::isSelectionBarVisible() const { return model_.phase() == ScanPhase::done && model_.foundCount() > 0; }

// The look must match what pressMain does in the same phase. The two working phases stay enabled
// and are marked busy instead; only a finished scan with nothing selected disables the button.
SidePanel::MainButton SidePanel::mainButton() const {
    switch (model_.phase()) {
    case ScanPhase::ready:
        return {QStringLiteral("button.scan"), QStringLiteral("scope"), false, true};
    case ScanPhase::scanning:
        return {QStringLiteral("button.scanning"), QStringLiteral("dot.radiowaves.left.and.right"), true, true};
    case ScanPhase::done:
        if (model_.foundCount() == 0) {
            return {QStringLiteral("button.rescan"), QStringLiteral("arrow.counterclockwise"), false, true};
        }
        return {QStringLiteral("button.clean"), QStringLiteral("sparkles"), false, model_.selectedTotal() > 0};
    case ScanPhase::cleaning:
        return {QStringLiteral("button.cleaning"), QStringLiteral("tornado"), true, true};
    case ScanPhase::clean:
        return {QStringLiteral("button.rescan"), QStringLiteral("arrow.counterclockwise"), false, true};
    }
    return {};
}

void SidePanel::pressMain() {
    switch (model_.phase()) {
    case ScanPhase::ready:
        model_.startScan();
        break;
    case ScanPhase::done:
        if (model_.foundCount() > 0) {
            model_.requestCleaning();
        } else {
            model_.reset();
        }
        break;
    case ScanPhase::clean:
        model_.reset();
        break;
    // The button stays enabled while busy, so a press can arrive here and is dropped.
    case ScanPhase::scanning:
    case ScanPhase::cleaning:
        break;
    }
}

// The filter is the same as in rebuildList and has to stay so: refresh uses this result to choose
// the large summary, rebuildList its own to choose the compact one. A dissolved category is left
// out only in the clean phase.
std::vector<std::string> SidePanel::remainingCards() const {
    std::vector<std::string> ids;
    const bool clean = model_.phase() == ScanPhase::clean;
    for (const ScanCategory& category : model_.categories()) {
        if (category.visible && !(clean && category.dissolved)) {
            ids.push_back(category.id);
        }
    }
    return ids;
}

std::vector<std::string> SidePanel::listEntries() const {
    std::vector<std::string> keys = column_->keys();
    for (std::string& key : keys) {
        // "card.trash" becomes "trash", while "section.system" and "summary" stay as they are.
        if (key.starts_with("card.")) {
            key = key.substr(5);
        }
    }
    return keys;
}

// The phase is asked too, since the fader may still be showing the preview when the phase has
// already moved on.
bool SidePanel::showsReadyPreview() const { return !preview_->isHidden() && model_.phase() == ScanPhase::ready; }

bool SidePanel::showsCleanSummary() const { return summary_ != nullptr; }

bool SidePanel::showsAccessBanner() const { return !model_.hasFullDiskAccess(); }

CategoryCard* SidePanel::card(const std::string& categoryID) const {
    // Null when the column holds no card under that key.
    return dynamic_cast<CategoryCard*>(column_->find("card." + categoryID));
}

int SidePanel::scrollOffset() const { return list_->verticalScrollBar()->value(); }

QSize SidePanel::sizeHint() const { return {panelWidth, 740}; }

void SidePanel::refresh() {
    const ScanPhase phase = model_.phase();
    // Changes made while the panel is not visible, such as the first refresh in the constructor,
    // are applied without animation.
    const bool animate = isVisible();
    header_->setTexts(phase, headline(), subline(), animate);

    const MainButton look = mainButton();
    button_->setTitleKey(look.titleKey);
    button_->setSymbol(look.symbol);
    button_->setBusy(look.busy);
    button_->setActionEnabled(look.enabled);

    selectAll_->setState(model_.overallSelection());
    barFader_->setShown(isSelectionBarVisible(), animate);
    previewFader_->setShown(phase == ScanPhase::ready, animate);
    bannerBox_->setVisible(!model_.hasFullDiskAccess());

    rebuildList();

    // The large summary once a clean has left nothing: no card and no failure.
    const bool summary = phase == ScanPhase::clean && remainingCards().empty() && model_.failures().empty();
    // The summary is created, updated or deleted as the condition changes. A child added to a
    // visible parent stays hidden until shown, so it is laid out first and then shown. After the
    // delete the pointer must be cleared, because layoutCardArea and showsCleanSummary test it.
    if (summary && !summary_) {
        summary_ = new CleanSummary(model_.freedTotal(), cardArea_, model_.trashedTotal());
        layoutCardArea();
        summary_->show();
    } else if (!summary && summary_) {
        delete summary_;
        summary_ = nullptr;
    } else if (summary_) {
        summary_->setFreed(model_.freedTotal(), model_.trashedTotal());
    }
    // The summary stands alone: cards that dissolve or fade out as the clean ends (the empty
    // ones dissolve only then) must not show through it.
    list_->setVisible(!summary_);
}

void SidePanel::rebuildList() {
    const ScanPhase phase = model_.phase();
    const bool clean = phase == ScanPhase::clean;
    // The wanted list from top to bottom, as pairs of key and widget. Each key is looked up in the
    // column first, so a card keeps its widget from one refresh to the next.
    std::vector<std::pair<std::string, QWidget*>> entries;

    // The pointers lead into the model's own categories and are used only within this call;
    // nothing below may change the model while they are in use.
    std::vector<const ScanCategory*> remaining;
    for (const ScanCategory& category : model_.categories()) {
        if (category.visible && !(clean && category.dissolved)) {
            remaining.push_back(&category);
        }
    }
    const bool failed = clean && !model_.failures().empty();
    // The exact opposite of the large summary's condition in refresh, so in the clean phase there
    // is one summary or the other, never both.
    if (clean && (!remaining.empty() || failed)) {
        auto* summary = dynamic_cast<CompactSummary*>(column_->find("summary"));
        if (!summary) {
            summary = new CompactSummary(model_.freedTotal(), nullptr, model_.trashedTotal());
        }
        summary->setFreed(model_.freedTotal(), model_.trashedTotal());
        entries.emplace_back("summary", summary);
    }
    if (failed) {
        std::vector<FailureList::Failure> rows;
        for (const FailedItem& failure : model_.failures()) {
            const std::string_view reason = rawValue(failure.reason);
            rows.push_back({QString::fromStdString(failure.id), QString::fromStdString(failure.categoryID),
                            QString::fromStdString(failure.title),
                            QString::fromLatin1(reason.data(), qsizetype(reason.size())),
                            QString::fromStdString(failure.subtitle.value_or(std::string()))});
        }
        auto* list = dynamic_cast<FailureList*>(column_->find("failures"));
        if (!list) {
            list = new FailureList;
        }
        // Equal rows are left alone, so a refresh that changes no failure does not set the list
        // again.
        if (list->failures() != rows) {
            list->setFailures(std::move(rows));
        }
        entries.emplace_back("failures", list);
    }

    const bool interactive = phase == ScanPhase::done;
    const bool settled = phase != ScanPhase::scanning;
    const std::int64_t largest = model_.largest();
    for (CleanupSection section : allCleanupSections()) {
        // The sum covers only cards that remain: cards of 300 and 200 bytes give 500, and 300 once
        // the second has dissolved. The flag is kept apart from the sum so that a section whose
        // cards all have 0 bytes still gets its header.
        std::int64_t bytes = 0;
        bool any = false;
        for (const ScanCategory* category : remaining) {
            if (category->section == section) {
                bytes += category->bytes;
                any = true;
            }
        }
        if (!any) {
            continue;
        }
        const QString raw = sectionRaw(section);
        const std::string key = "section." + raw.toStdString();
        auto* header = dynamic_cast<SectionHeader*>(column_->find(key));
        if (!header) {
            header = new SectionHeader(raw, bytes);
        }
        header->setBytes(bytes);
        entries.emplace_back(key, header);
        for (const ScanCategory* category : remaining) {
            if (category->section != section) {
                continue;
            }
            const std::string cardKey = "card." + category->id;
            auto* card = dynamic_cast<CategoryCard*>(column_->find(cardKey));
            if (!card) {
                card = new CategoryCard(*category, largest, cardHeight, interactive, settled, pointer_);
                card->setFrames(frames_);
                // Connected only when the card is created. Doing it for a reused card too would
                // add a connection at every refresh, and one click would toggle the category
                // several times.
                connect(card, &CategoryCard::toggleRequested, this,
                        [this](const std::string& id) { model_.toggleCategory(id); });
                connect(card, &CategoryCard::detailsRequested, this,
                        [this](const std::string& id) { model_.openDetails(id); });
            } else {
                card->setCategory(*category);
                card->setLargest(largest);
                card->setInteractive(interactive);
                card->setSettled(settled);
            }
            entries.emplace_back(cardKey, card);
        }
    }
    // The column gets the whole list at once, in the order of the sections with the model's order
    // inside each.
    column_->setEntries(entries, isVisible());
    // Tab goes on from the last card to the main button, below the list.
    if (QWidget* last = column_->lastStop()) QWidget::setTabOrder(last, button_);
}

void SidePanel::phaseChanged(ScanPhase to) {
    // The old phase is read before it is overwritten; the comparison keeps a repeated phase from
    // scrolling the list.
    const ScanPhase from = phase_;
    phase_ = to;
    if (from != to && (to == ScanPhase::done || to == ScanPhase::clean)) {
        scrollToTop();
    }
    // The scroll hook: an earlier wait that is cut short scrolls at once.
    if (scrollTo_.isActive()) {
        // Cancelled before the scroll, so the same wait cannot fire a second time later.
        scrollTo_.cancel();
        scrollToCard();
    }
    if (to == ScanPhase::done && scrollTarget_) {
        scrollTo_ = tasks_->after(scrollToDelay, [this] { scrollToCard(); });
    }
}

void SidePanel::scrollToTop() {
    // A running scroll would go on setting the bar and undo the jump below.
    scroll_->stop();
    if (!isVisible() || Motion::reduced()) {
        list_->verticalScrollBar()->setValue(0);
        return;
    }
    scroll_->setStartValue(list_->verticalScrollBar()->value());
    scroll_->setEndValue(0);
    scroll_->start();
}

void SidePanel::scrollToCard() {
    if (!scrollTarget_) {
        return;
    }
    const int top = column_->targetTop("card." + *scrollTarget_);
    // A negative top means there is no position to scroll to, and the list stays where it is.
    if (top < 0) {
        return;
    }
    // The card's bottom edge at the list's bottom edge.
    scroll_->stop();
    QScrollBar* bar = list_->verticalScrollBar();
    // With the card's top at 600 and a viewport 500 high the bar goes to 600 + 48 - 500 = 148. A
    // card at 100 would give -352 and is held at the minimum.
    bar->setValue(std::clamp(top + cardHeight - list_->viewport()->height(), bar->minimum(), bar->maximum()));
}

void SidePanel::layoutCardArea() {
    const QRect area = cardArea_->rect();
    // The preview and the summary are inset by the side padding, while the list takes the full
    // width of the area.
    preview_->setGeometry(area.adjusted(sidePadding, 0, -sidePadding, 0));
    list_->setGeometry(area);
    if (summary_) {
        summary_->setGeometry(area.adjusted(sidePadding, 0, -sidePadding, 0));
        // Raised at every layout so that it lies above the preview and the list, its siblings in
        // the area.
        summary_->raise();
    }
    reportFrames();
}

void SidePanel::reportFrames() {
    if (!frames_) {
        return;
    }
    // A list hidden behind the large summary, or in a panel not shown yet, reports no frame of its
    // own.
    if (list_->isVisible()) {
        frames_->report(CardFramesKey::listKey, frames_->frameOf(list_));
    }
    for (const std::string& key : column_->keys()) {
        // The column also holds headers and summaries; the cast gives null for them and they are
        // skipped.
        if (auto* card = dynamic_cast<CategoryCard*>(column_->find(key))) {
            card->reportFrame();
        }
    }
}

void SidePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportFrames();
}

void SidePanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A move shifts the cards without any resize or scroll, so nothing else would report it.
    reportFrames();
}

void SidePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the show the list does not count as visible, so this is the first layout that can
    // report its frame.
    layoutCardArea();
}

} // namespace vuzavo
