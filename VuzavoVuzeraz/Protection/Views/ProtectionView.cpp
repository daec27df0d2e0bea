/*
 * Lays out the Protection screen and keeps it in step with its model. The model's changed signal
 * leads to refresh(), which sets chips, count, list visibility and side panel, lays everything
 * out, and then creates or dismisses the stage and sheets to match what the model holds. User
 * actions on the chips go only to the model. Positions are computed by hand in layoutContent(),
 * which runs on resize and on refresh because the chips' size hints feed into it.
 */
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionMalwareList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QPainter>

namespace vuzavo {

namespace {

// The toolbar's count, at the trailing edge; its digits roll up when it changes.
class CountLabel : public QWidget {
public:
    explicit CountLabel(QWidget* parent) : QWidget(parent), text_(new CountingText(this)) {
        // The label is only for reading, so clicks pass through to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        text_->setText(text, !Motion::reduced());
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A count is never shown without its number: in too little room it shrinks a little,
        // and what still does not fit keeps its leading part (where the number stands) and is
        // told to a review run.
        const QString shown = text_->text();
        const QFont font = paint::font(11, QFont::Normal, paint::Design::monospaced);
        const paint::FittedText fitted = paint::fit(shown, font, width(), 0.85);
        painter.setFont(fitted.font);
        painter.setPen(paint::secondaryText());
        // The half pixel allows for rounding in the text measurement. Text that still does not fit
        // is aligned left, so its start stays visible and the end is what gets cut.
        const bool fits = paint::textWidth(shown, fitted.font) <= width() + 0.5;
        text_->paint(painter, QRectF(rect()), fits ? Qt::AlignRight : Qt::AlignLeft);
    }

private:
    CountingText* text_;
};

} // namespace

// Members are initialised in the order the header declares them, so content_ must stay declared
// before the widgets that take it as parent. The backdrop is its first child and therefore lies
// beneath the others; the side panel belongs to the view itself, beside content_.
ProtectionView::ProtectionView(ProtectionModel& model, QWidget* parent)
    : QWidget(parent), model_(model), content_(new QWidget(this)), backdrop_(new BackdropView(content_)),
      privacyChip_(
          new Chip(text(QStringLiteral("protection.tabPrivacy")), QStringLiteral("hand.raised.fill"), true, content_)),
      malwareChip_(new Chip(text(QStringLiteral("protection.tabMalware")), QStringLiteral("shield.lefthalf.filled"),
                            false, content_)),
      count_(new CountLabel(content_)), spinner_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, content_)),
      privacy_(new ProtectionPrivacyList(model, content_)), malware_(new ProtectionMalwareList(model, content_)),
      side_(new ProtectionSidePanel(model, this)) {
    // The handlers leave the chips' selected state alone; refresh() sets it from the model, so
    // chips and list cannot disagree.
    connect(privacyChip_, &QAbstractButton::clicked, this, [this] { model_.setTab(ProtectionTab::privacy); });
    connect(malwareChip_, &QAbstractButton::clicked, this, [this] { model_.setTab(ProtectionTab::malware); });
    connect(&model_, &ProtectionModel::changed, this, &ProtectionView::refresh);
    refresh();
}

// This and the two getters below return null while no such layer exists, since the guarded
// pointers clear themselves when the widget is destroyed.
ProtectionConfirmSheet* ProtectionView::confirmSheet() const { return confirm_; }
ProtectionResultSheet* ProtectionView::resultSheet() const { return result_; }
ProtectionWorkingStage* ProtectionView::stage() const { return stage_; }

QString ProtectionView::countText() const {
    if (model_.tab() == ProtectionTab::malware) {
        // The qualifier is needed because this member hides the free function of the same name.
        return vuzavo::countText(QStringLiteral("protection.checkedCount"), qint64(model_.findings().size()));
    }
    return vuzavo::countText(QStringLiteral("protection.browserCount"), qint64(model_.browsers().size()));
}

bool ProtectionView::showsProgress() const { return !model_.hasScanned(); }

void ProtectionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Called on every showing, so the model is what decides whether a scan is still due.
    model_.startIfNeeded();
}

void ProtectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void ProtectionView::layoutContent() {
    // A view 1200 wide gives the panel 400 and the content 800; at 700 the panel falls to 300 and
    // the content gets 400.
    const int sideWidth = ProtectionSidePanel::widthFor(width());
    content_->setGeometry(0, 0, std::max(0, width() - sideWidth), height());
    side_->setGeometry(width() - sideWidth, 0, sideWidth, height());
    backdrop_->setGeometry(content_->rect());
    QSize privacySize = privacyChip_->sizeHint();
    privacyChip_->setGeometry(24, 28, privacySize.width(), privacySize.height());
    QSize malwareSize = malwareChip_->sizeHint();
    malwareChip_->setGeometry(24 + privacySize.width() + 8, 28, malwareSize.width(), malwareSize.height());
    int barHeight = std::max(privacySize.height(), malwareSize.height());
    // Runs from 8 past the malware chip to 24 before the content's edge. With content 800 wide and
    // a chip whose right() is 260, it starts at 268 and is 508 wide, ending at 776. In too little
    // room the width stops at 0 instead of going negative.
    count_->setGeometry(malwareChip_->geometry().right() + 8, 28,
                        std::max(0, content_->width() - 24 - malwareChip_->geometry().right() - 8), barHeight);
    // Both lists get the same area below the toolbar, so switching tabs only changes visibility. A
    // bar 30 high puts its top at 70.
    QRect area(0, 28 + barHeight + 12, content_->width(), std::max(0, content_->height() - 28 - barHeight - 12));
    privacy_->setGeometry(area);
    malware_->setGeometry(area);
    spinner_->move(area.center().x() - spinner_->width() / 2, area.center().y() - spinner_->height() / 2);
    // The stage covers the whole view, side panel included, and exists only while the model is
    // working.
    if (stage_) stage_->setGeometry(rect());
}

void ProtectionView::refresh() {
    bool privacyTab = model_.tab() == ProtectionTab::privacy;
    privacyChip_->setSelected(privacyTab);
    malwareChip_->setSelected(!privacyTab);
    // Before the first scan the count stays blank, as a zero would look like a result.
    static_cast<CountLabel*>(count_)->setText(model_.hasScanned() ? countText() : QString());
    spinner_->setVisible(showsProgress());
    privacy_->setVisible(!showsProgress() && privacyTab);
    malware_->setVisible(!showsProgress() && !privacyTab);
    // isVisible() is also false while a parent is hidden, so a list is refreshed only when it is
    // really on screen. This has to follow the setVisible() calls above.
    if (privacy_->isVisible()) privacy_->refresh();
    if (malware_->isVisible()) malware_->refresh();
    // Comes after the list's own refresh, so that the target is looked for among the current rows.
    if (privacy_->isVisible()) privacy_->followScrollTarget();
    side_->refresh();
    layoutContent();

    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    // The factories dereference the model's optional, so they may run only while it has a value,
    // which is what the second argument reports.
    syncLayer(
        stage_, model_.working().has_value(), [&] { return new ProtectionWorkingStage(this, *model_.working()); },
        LayerTransition::stage());
    syncLayer(
        confirm_, model_.pending().has_value(),
        [&] {
            auto* made = new ProtectionConfirmSheet(this, model_, *model_.pending());
            // The main button is what requests the job, so the sheet is given it as its opener.
            made->setOpener(side_->mainButton());
            return made;
        },
        sheet);
    syncLayer(
        result_, model_.result().has_value(), [&] { return new ProtectionResultSheet(this, model_, *model_.result()); },
        sheet);
}

} // namespace vuzavo
