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
constexpr double scrollToDelay = 0.9;

QString sectionRaw(CleanupSection section) {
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
        if (onResize) {
            onResize();
        }
    }
};

// Fades the list out towards its top and bottom edges.
void maskEdges(QWidget* viewport) {
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(viewport->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        effect->setOpacity(1);
        viewport->setGraphicsEffect(effect);
    }
    const double h = std::max(1, viewport->height());
    QLinearGradient mask(0, 0, 0, h);
    mask.setColorAt(0, QColor(0, 0, 0, 0));
    mask.setColorAt(std::min(0.5, 8 / h), QColor(0, 0, 0, 255));
    mask.setColorAt(std::max(0.5, 1 - 16 / h), QColor(0, 0, 0, 255));
    mask.setColorAt(1, QColor(0, 0, 0, 0));
    effect->setOpacityMask(mask);
}

// The fade is drawn only while the list holds entries: an empty list would still be drawn into a
// picture of its own and masked on every repaint of the panel (the backdrop's drift repaints it).
class EdgeMask : public QObject {
public:
    EdgeMask(QWidget* viewport, QWidget* content) : QObject(viewport), m_viewport(viewport), m_content(content) {
        viewport->installEventFilter(this);
        content->installEventFilter(this);
        maskEdges(viewport);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            maskEdges(m_viewport);
        }
        if (watched == m_content && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)) {
            // A child that goes is still half destroyed here; look once it is gone.
            QMetaObject::invokeMethod(this, &EdgeMask::follow, Qt::QueuedConnection);
            follow();
        }
        return false;
    }

private:
    void follow() {
        const bool entries = !m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
        if (QGraphicsEffect* effect = m_viewport->graphicsEffect(); effect && effect->isEnabled() != entries) {
            effect->setEnabled(entries);
        }
    }

    QWidget* m_viewport;
    QWidget* m_content;
};

} // namespace

SidePanel::SidePanel(ScanModel& model, VoicePlayer* voice, PointerState* pointer, CardFramesKey* frames,
                     QWidget* parent)
    : QWidget(parent), m_model(model), m_pointer(pointer), m_frames(frames), m_phase(model.phase()),
      m_brand(new BrandRow(voice)), m_header(new SidePanelHeader), m_selectionBar(new QWidget),
      m_selectAll(new SelectAllControl(model.overallSelection())), m_banner(new AccessBanner), m_cardArea(new CardArea),
      m_preview(new ReadyPreview), m_list(new QScrollArea), m_column(new CardColumn),
      m_button(new GlowButton(QStringLiteral("button.scan"), QStringLiteral("scope"))),
      m_bumpAnimation(new QVariantAnimation(this)), m_scroll(new QVariantAnimation(this)),
      m_tasks(std::make_unique<TaskScope>(Scheduler::main())) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QVBoxLayout;
    head->setContentsMargins(sidePadding, 30, sidePadding, 0);
    head->setSpacing(0);
    head->addWidget(m_brand);
    head->addSpacing(22);
    head->addWidget(m_header);
    head->addSpacing(8);
    auto* bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    m_selectionBar->setFixedHeight(18);
    head->addWidget(m_selectionBar);
    m_bannerBox = new QWidget;
    auto* bannerLayout = new QVBoxLayout(m_bannerBox);
    bannerLayout->setContentsMargins(0, 10, 0, 0);
    bannerLayout->addWidget(m_banner);
    head->addWidget(m_bannerBox);
    column->addLayout(head);

    column->addSpacing(6);
    column->addWidget(m_cardArea, 1);
    m_preview->setParent(m_cardArea);
    m_list->setParent(m_cardArea);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidgetResizable(true);
    m_list->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Tab goes through the cards themselves; the list scrolls to the one that takes the focus.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setWidget(m_column);
    m_column->setAutoFillBackground(false);
    new EdgeMask(m_list->viewport(), m_column);
    static_cast<CardArea*>(m_cardArea)->onResize = [this] { layoutCardArea(); };

    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(sidePadding, 12, sidePadding, 18);
    foot->setSpacing(0);
    foot->addWidget(m_button);
    foot->addSpacing(10);
    foot->addWidget(new TrashNotice);
    column->addLayout(foot);

    m_barFader = new SidePanelFader(m_selectionBar, 0.3, true);
    m_previewFader = new SidePanelFader(m_preview, 0.3, false);

    connect(m_button, &QAbstractButton::clicked, this, &SidePanel::pressMain);
    connect(m_selectAll, &SelectAllControl::selectAll, this, [this](bool selected) { m_model.setAll(selected); });
    connect(&m_model, &ScanModel::changed, this, &SidePanel::refresh);
    connect(&m_model, &ScanModel::phaseChanged, this, [this](ScanPhase, ScanPhase to) { phaseChanged(to); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SidePanel::reportFrames);

    m_scroll->setDuration(500);
    m_scroll->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_list->verticalScrollBar()->setValue(value.toInt()); });

    // The bump: out with an ease over 0.14 s after 0.34 s, then a bouncy spring back from 0.5 s.
    m_bumpAnimation->setStartValue(0.0);
    m_bumpAnimation->setEndValue(2.0);
    m_bumpAnimation->setDuration(2000);
    connect(m_bumpAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        double swell = 0;
        if (t >= 0.34 && t < 0.5) {
            const double u = std::min(1.0, (t - 0.34) / 0.14);
            swell = 1 - (1 - u) * (1 - u);
        } else if (t >= 0.5) {
            const double omega = 2 * M_PI / 0.5;
            const double zeta = 0.45;
            const double damped = omega * std::sqrt(1 - zeta * zeta);
            const double s = t - 0.5;
            swell = std::exp(-zeta * omega * s) * (std::cos(damped * s) + zeta * omega / damped * std::sin(damped * s));
        }
        m_column->setSwell(1 + (bumpScale - 1) * swell, scrollOffset() + m_list->viewport()->height() / 2.0);
    });
    connect(m_bumpAnimation, &QVariantAnimation::finished, this, [this] { m_column->setSwell(1, 0); });

    refresh();
    phaseChanged(m_phase);
}

SidePanel::~SidePanel() {
    if (m_frames) {
        m_frames->withdraw(CardFramesKey::listKey);
    }
}

void SidePanel::setShock(std::optional<double> shock) {
    const bool bump = shock && shock != m_shock;
    m_shock = shock;
    if (bump && !Motion::reduced()) {
        m_bumpAnimation->stop();
        m_bumpAnimation->start();
    }
}

bool SidePanel::isBumped() const { return m_bumpAnimation->state() == QAbstractAnimation::Running; }

QString SidePanel::headline() const {
    switch (m_model.phase()) {
    case ScanPhase::ready:
        return vuzavo::text(QStringLiteral("headline.ready"));
    case ScanPhase::scanning:
        return vuzavo::text(QStringLiteral("headline.scanning"));
    case ScanPhase::done:
        if (m_model.foundCount() == 0) {
            return vuzavo::text(QStringLiteral("headline.nothing"));
        }
        if (m_model.selectedTotal() == 0) {
            return vuzavo::text(QStringLiteral("headline.noneSelected"));
        }
        return vuzavo::text(QStringLiteral("headline.done"), {ByteFormat::string(m_model.selectedTotal())});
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
    for (const std::string& id : model.cleaningTargets()) {
        const ScanCategory* category = model.category(id);
        if (category && category->removal != RemovalMethod::trash) ++permanent;
    }
    return removalMix(permanent, model.cleaningTargets().size());
}
} // namespace

QString SidePanel::subline() const {
    const QLocale locale;
    switch (m_model.phase()) {
    case ScanPhase::ready:
        return vuzavo::text(QStringLiteral("subline.ready"));
    case ScanPhase::scanning:
        return vuzavo::text(QStringLiteral("subline.scanning"),
                            {locale.toString(m_model.finishedCount()), locale.toString(m_model.scanCount())});
    case ScanPhase::done: {
        if (m_model.foundCount() == 0) {
            return vuzavo::text(QStringLiteral("subline.nothing"));
        }
        // The selected categories counted in place, without copying their items.
        int selected = 0;
        for (const ScanCategory& category : m_model.categories()) {
            if (category.selectedBytes() > 0) {
                ++selected;
            }
        }
        return vuzavo::text(QStringLiteral("subline.done"),
                            {locale.toString(selected), locale.toString(m_model.foundCount())});
    }
    case ScanPhase::cleaning:
        switch (cleanedRemoval(m_model)) {
        case RemovalMix::trash:
            return vuzavo::text(QStringLiteral("subline.cleaning"));
        case RemovalMix::mixed:
            return vuzavo::text(QStringLiteral("subline.cleaningMixed"));
        case RemovalMix::permanent:
            return vuzavo::text(QStringLiteral("subline.cleaningPermanent"));
        }
        return {};
    case ScanPhase::clean:
        if (!m_model.failures().empty()) {
            return vuzavo::countText(QStringLiteral("result.failed"), qint64(m_model.failures().size()));
        }
        if (!m_model.cleanedPermanently()) {
            return vuzavo::text(QStringLiteral("subline.clean"));
        }
        switch (cleanedRemoval(m_model)) {
        case RemovalMix::trash: // not with a permanent category among the targets
        case RemovalMix::mixed:
            return vuzavo::text(QStringLiteral("subline.cleanMixed"));
        case RemovalMix::permanent: {
            // "The Trash was emptied" only when nothing of it was left selected-out or failed.
            const ScanCategory* trash = m_model.category("trash");
            const bool emptied = m_model.emptiedTrash() && trash && trash->bytes == 0;
            return vuzavo::text(emptied ? QStringLiteral("subline.cleanPermanent")
                                        : QStringLiteral("subline.cleanDeleted"));
        }
        }
        return {};
    }
    return {};
}

bool SidePanel::isSelectionBarVisible() const { return m_model.phase() == ScanPhase::done && m_model.foundCount() > 0; }

SidePanel::MainButton SidePanel::mainButton() const {
    switch (m_model.phase()) {
    case ScanPhase::ready:
        return {QStringLiteral("button.scan"), QStringLiteral("scope"), false, true};
    case ScanPhase::scanning:
        return {QStringLiteral("button.scanning"), QStringLiteral("dot.radiowaves.left.and.right"), true, true};
    case ScanPhase::done:
        if (m_model.foundCount() == 0) {
            return {QStringLiteral("button.rescan"), QStringLiteral("arrow.counterclockwise"), false, true};
        }
        return {QStringLiteral("button.clean"), QStringLiteral("sparkles"), false, m_model.selectedTotal() > 0};
    case ScanPhase::cleaning:
        return {QStringLiteral("button.cleaning"), QStringLiteral("tornado"), true, true};
    case ScanPhase::clean:
        return {QStringLiteral("button.rescan"), QStringLiteral("arrow.counterclockwise"), false, true};
    }
    return {};
}

void SidePanel::pressMain() {
    switch (m_model.phase()) {
    case ScanPhase::ready:
        m_model.startScan();
        break;
    case ScanPhase::done:
        if (m_model.foundCount() > 0) {
            m_model.requestCleaning();
        } else {
            m_model.reset();
        }
        break;
    case ScanPhase::clean:
        m_model.reset();
        break;
    case ScanPhase::scanning:
    case ScanPhase::cleaning:
        break;
    }
}

std::vector<std::string> SidePanel::remainingCards() const {
    std::vector<std::string> ids;
    const bool clean = m_model.phase() == ScanPhase::clean;
    for (const ScanCategory& category : m_model.categories()) {
        if (category.visible && !(clean && category.dissolved)) {
            ids.push_back(category.id);
        }
    }
    return ids;
}

std::vector<std::string> SidePanel::listEntries() const {
    std::vector<std::string> keys = m_column->keys();
    for (std::string& key : keys) {
        if (key.starts_with("card.")) {
            key = key.substr(5);
        }
    }
    return keys;
}

bool SidePanel::showsReadyPreview() const { return !m_preview->isHidden() && m_model.phase() == ScanPhase::ready; }

bool SidePanel::showsCleanSummary() const { return m_summary != nullptr; }

bool SidePanel::showsAccessBanner() const { return !m_model.hasFullDiskAccess(); }

CategoryCard* SidePanel::card(const std::string& categoryID) const {
    return dynamic_cast<CategoryCard*>(m_column->find("card." + categoryID));
}

int SidePanel::scrollOffset() const { return m_list->verticalScrollBar()->value(); }

QSize SidePanel::sizeHint() const { return {panelWidth, 740}; }

void SidePanel::refresh() {
    const ScanPhase phase = m_model.phase();
    const bool animate = isVisible();
    m_header->setTexts(phase, headline(), subline(), animate);

    const MainButton look = mainButton();
    m_button->setTitleKey(look.titleKey);
    m_button->setSymbol(look.symbol);
    m_button->setBusy(look.busy);
    m_button->setActionEnabled(look.enabled);

    m_selectAll->setState(m_model.overallSelection());
    m_barFader->setShown(isSelectionBarVisible(), animate);
    m_previewFader->setShown(phase == ScanPhase::ready, animate);
    m_bannerBox->setVisible(!m_model.hasFullDiskAccess());

    rebuildList();

    // The large summary once a clean has left nothing: no card and no failure.
    const bool summary = phase == ScanPhase::clean && remainingCards().empty() && m_model.failures().empty();
    if (summary && !m_summary) {
        m_summary = new CleanSummary(m_model.freedTotal(), m_cardArea);
        layoutCardArea();
        m_summary->show();
    } else if (!summary && m_summary) {
        delete m_summary;
        m_summary = nullptr;
    } else if (m_summary) {
        m_summary->setFreed(m_model.freedTotal());
    }
    // The summary stands alone: cards that dissolve or fade out as the clean ends (the empty
    // ones dissolve only then) must not show through it.
    m_list->setVisible(!m_summary);
}

void SidePanel::rebuildList() {
    const ScanPhase phase = m_model.phase();
    const bool clean = phase == ScanPhase::clean;
    std::vector<std::pair<std::string, QWidget*>> entries;

    std::vector<const ScanCategory*> remaining;
    for (const ScanCategory& category : m_model.categories()) {
        if (category.visible && !(clean && category.dissolved)) {
            remaining.push_back(&category);
        }
    }
    const bool failed = clean && !m_model.failures().empty();
    if (clean && (!remaining.empty() || failed)) {
        auto* summary = dynamic_cast<CompactSummary*>(m_column->find("summary"));
        if (!summary) {
            summary = new CompactSummary(m_model.freedTotal());
        }
        summary->setFreed(m_model.freedTotal());
        entries.emplace_back("summary", summary);
    }
    if (failed) {
        std::vector<FailureList::Failure> rows;
        for (const FailedItem& failure : m_model.failures()) {
            const std::string_view reason = rawValue(failure.reason);
            rows.push_back({QString::fromStdString(failure.id), QString::fromStdString(failure.categoryID),
                            QString::fromStdString(failure.title),
                            QString::fromLatin1(reason.data(), qsizetype(reason.size()))});
        }
        auto* list = dynamic_cast<FailureList*>(m_column->find("failures"));
        if (!list) {
            list = new FailureList;
        }
        if (list->failures() != rows) {
            list->setFailures(std::move(rows));
        }
        entries.emplace_back("failures", list);
    }

    const bool interactive = phase == ScanPhase::done;
    const bool settled = phase != ScanPhase::scanning;
    const std::int64_t largest = m_model.largest();
    for (CleanupSection section : allCleanupSections()) {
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
        auto* header = dynamic_cast<SectionHeader*>(m_column->find(key));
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
            auto* card = dynamic_cast<CategoryCard*>(m_column->find(cardKey));
            if (!card) {
                card = new CategoryCard(*category, largest, cardHeight, interactive, settled, m_pointer);
                card->setFrames(m_frames);
                connect(card, &CategoryCard::toggleRequested, this,
                        [this](const std::string& id) { m_model.toggleCategory(id); });
                connect(card, &CategoryCard::detailsRequested, this,
                        [this](const std::string& id) { m_model.openDetails(id); });
            } else {
                card->setCategory(*category);
                card->setLargest(largest);
                card->setInteractive(interactive);
                card->setSettled(settled);
            }
            entries.emplace_back(cardKey, card);
        }
    }
    m_column->setEntries(entries, isVisible());
}

void SidePanel::phaseChanged(ScanPhase to) {
    const ScanPhase from = m_phase;
    m_phase = to;
    if (from != to && (to == ScanPhase::done || to == ScanPhase::clean)) {
        scrollToTop();
    }
    // The scroll hook: an earlier wait that is cut short scrolls at once.
    if (m_scrollTo.isActive()) {
        m_scrollTo.cancel();
        scrollToCard();
    }
    if (to == ScanPhase::done && m_scrollTarget) {
        m_scrollTo = m_tasks->after(scrollToDelay, [this] { scrollToCard(); });
    }
}

void SidePanel::scrollToTop() {
    m_scroll->stop();
    if (!isVisible() || Motion::reduced()) {
        m_list->verticalScrollBar()->setValue(0);
        return;
    }
    m_scroll->setStartValue(m_list->verticalScrollBar()->value());
    m_scroll->setEndValue(0);
    m_scroll->start();
}

void SidePanel::scrollToCard() {
    if (!m_scrollTarget) {
        return;
    }
    const int top = m_column->targetTop("card." + *m_scrollTarget);
    if (top < 0) {
        return;
    }
    // The card's bottom edge at the list's bottom edge.
    m_scroll->stop();
    QScrollBar* bar = m_list->verticalScrollBar();
    bar->setValue(std::clamp(top + cardHeight - m_list->viewport()->height(), bar->minimum(), bar->maximum()));
}

void SidePanel::layoutCardArea() {
    const QRect area = m_cardArea->rect();
    m_preview->setGeometry(area.adjusted(sidePadding, 0, -sidePadding, 0));
    m_list->setGeometry(area);
    if (m_summary) {
        m_summary->setGeometry(area.adjusted(sidePadding, 0, -sidePadding, 0));
        m_summary->raise();
    }
    reportFrames();
}

void SidePanel::reportFrames() {
    if (!m_frames) {
        return;
    }
    if (m_list->isVisible()) {
        m_frames->report(CardFramesKey::listKey, m_frames->frameOf(m_list));
    }
    for (const std::string& key : m_column->keys()) {
        if (auto* card = dynamic_cast<CategoryCard*>(m_column->find(key))) {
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
    reportFrames();
}

void SidePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutCardArea();
}

} // namespace vuzavo
