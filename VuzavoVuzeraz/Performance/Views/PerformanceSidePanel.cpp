#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"

#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"

#include <QPainter>

namespace vuzavo {

namespace {

constexpr int margin = 24;

const char* sectionTitle(PerformanceSection section) {
    switch (section) {
    case PerformanceSection::maintenance:
        return "performance.panelMaintenance";
    case PerformanceSection::launch:
        return "performance.panelLaunch";
    case PerformanceSection::consumers:
        return "performance.panelConsumers";
    case PerformanceSection::health:
        return "performance.panelHealth";
    }
    return "";
}

const char* issueKey(PerformanceIssue issue) {
    switch (issue) {
    case PerformanceIssue::disk:
        return "performance.issueDisk";
    case PerformanceIssue::memory:
        return "performance.issueMemory";
    case PerformanceIssue::battery:
        return "performance.issueBattery";
    case PerformanceIssue::thermal:
        return "performance.issueThermal";
    case PerformanceIssue::updates:
        return "performance.issueUpdates";
    }
    return "";
}

} // namespace

PerformanceSidePanel::PerformanceSidePanel(PerformanceModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      action_(new GlowButton(QStringLiteral("performance.runSelected"), QStringLiteral("bolt.fill"), this)),
      secondary_(new QuietButton(QStringLiteral("performance.showLoginItems"), {}, 40, this)) {
    connect(action_, &QAbstractButton::clicked, this, [this] {
        switch (model_.section()) {
        case PerformanceSection::maintenance:
            model_.requestRun();
            break;
        case PerformanceSection::launch:
            model_.rescanLaunchItems();
            break;
        case PerformanceSection::consumers:
            model_.togglePause();
            break;
        case PerformanceSection::health:
            model_.recheck();
            break;
        }
    });
    connect(secondary_, &QAbstractButton::clicked, this, [this] { model_.revealLoginItems(); });
    refresh();
}

QString PerformanceSidePanel::actionKey() const { return action_->titleKey(); }
bool PerformanceSidePanel::actionEnabled() const { return action_->isActionEnabled(); }

void PerformanceSidePanel::refresh() {
    switch (model_.section()) {
    case PerformanceSection::maintenance: {
        auto count = qint64(model_.selectedTasks().size());
        action_->setTitleKey(QStringLiteral("performance.runSelected"));
        action_->setSymbol(QStringLiteral("bolt.fill"));
        if (count > 0) action_->setText(countText(QStringLiteral("performance.runCount"), count));
        action_->setActionEnabled(count > 0 && !model_.isRunning());
        break;
    }
    case PerformanceSection::launch:
        action_->setTitleKey(QStringLiteral("performance.rescan"));
        action_->setSymbol(QStringLiteral("arrow.counterclockwise"));
        action_->setActionEnabled(!model_.isScanningLaunch());
        break;
    case PerformanceSection::consumers:
        action_->setTitleKey(model_.isPaused() ? QStringLiteral("performance.resume")
                                               : QStringLiteral("performance.pause"));
        action_->setSymbol(QStringLiteral("flame.fill"));
        action_->setActionEnabled(true);
        break;
    case PerformanceSection::health:
        action_->setTitleKey(QStringLiteral("performance.checkAgain"));
        action_->setSymbol(QStringLiteral("arrow.counterclockwise"));
        action_->setActionEnabled(model_.updates().kind != PerformanceUpdates::Kind::checking);
        break;
    }
    auto login = model_.loginItems();
    secondary_->setVisible(model_.section() == PerformanceSection::launch &&
                           (login == PerformanceLoginItems::locked || login == PerformanceLoginItems::unavailable));
    secondary_->setTitleKey(login == PerformanceLoginItems::unavailable ? QStringLiteral("performance.retryLoginItems")
                                                                        : QStringLiteral("performance.showLoginItems"));
    update();
}

void PerformanceSidePanel::resizeEvent(QResizeEvent*) {
    action_->setGeometry(margin, height() - margin - GlowButton::fixedHeight, width() - 2 * margin,
                         GlowButton::fixedHeight);
    secondary_->setGeometry(margin, height() - margin - GlowButton::fixedHeight - 52, width() - 2 * margin, 40);
}

void PerformanceSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), paint::colour(Theme::night));
    p.fillRect(rect(), paint::white(0.03));
    p.setPen(paint::white(0.06));
    p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    double y = 34;
    p.setFont(paint::font(22, QFont::Bold, paint::Design::rounded));
    p.setPen(paint::white(0.95));
    p.drawText(QRectF(margin, y, width() - 2 * margin, 30), Qt::AlignLeft | Qt::AlignVCenter,
               text(sectionTitle(model_.section())));
    y += 36;
    p.setFont(paint::font(12, QFont::Normal));
    p.setPen(paint::white(0.55));
    QRectF about(margin, y, width() - 2 * margin, 60);
    p.drawText(about, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               text(QString::fromLatin1(sectionTitle(model_.section())) + QStringLiteral("Text")));
    y += 72;
    p.setFont(paint::font(10.5, QFont::DemiBold));
    p.setPen(paint::white(0.45));
    p.drawText(QRectF(margin, y, width() - 2 * margin, 18), Qt::AlignLeft | Qt::AlignVCenter,
               paint::upper(text("performance.issuesTitle")));
    y += 26;
    auto issues = model_.issues();
    if (!model_.health()) {
        p.setFont(paint::font(12.5, QFont::Medium));
        p.setPen(paint::white(0.5));
        p.drawText(QRectF(margin, y, width() - 2 * margin, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   text("performance.reading"));
        return;
    }
    if (issues.empty()) {
        p.setFont(paint::font(12.5, QFont::Medium));
        p.setPen(paint::colour(Theme::mint, 0.9));
        p.drawText(QRectF(margin, y, width() - 2 * margin, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   text("performance.good"));
        return;
    }
    for (auto issue : issues) {
        QRectF card(margin, y, width() - 2 * margin, 40);
        cardGlass(p, card, 12, false);
        auto level = model_.level(issue);
        p.setPen(Qt::NoPen);
        p.setBrush(paint::colour(level == PerformanceLevel::critical    ? Theme::magenta
                                 : level == PerformanceLevel::attention ? Theme::amber
                                                                        : Theme::mint));
        p.drawEllipse(QRectF(card.left() + 14, card.center().y() - 4.5, 9, 9));
        p.setFont(paint::font(12.5, QFont::Medium));
        p.setPen(paint::white(0.9));
        p.drawText(card.adjusted(34, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text(issueKey(issue)));
        y += 48;
    }
}

} // namespace vuzavo
