// The figures in the eye of every swirl beside a module's list, and in the Cleanup stage's eye,
// stand inside the eye's clear middle (inside the bright ring and the marks within it) in the
// least window and at twice the density, where the swirls are smallest. Pictures under
// review/swirl-figures/.
#include "AppRig.h"
#include "LayoutFaults.h"
#include "ReviewHome.h"
#include "ScreenReview.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/MainView.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::testing::ReviewSize;

namespace {

// How far past the clear middle a text's box reaches (negative inside), `centre` the eye's.
double pastClearMiddle(const QRectF& box, QPointF centre, double eye) {
    const double x = std::max(std::abs(box.left() - centre.x()), std::abs(box.right() - centre.x()));
    const double y = std::max(std::abs(box.top() - centre.y()), std::abs(box.bottom() - centre.y()));
    return std::hypot(x, y) - DaziruRenderer::clearRadius(eye);
}

class SwirlFigures : public ::testing::TestWithParam<ReviewSize> {};

} // namespace

TEST_P(SwirlFigures, EachReadoutStandsInsideItsEye) {
    const ReviewSize size = GetParam();
    if (!vuzavo::testing::runsAt(size)) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << size.scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}}, true, rig::HomeLayout::linuxPlaces,
                 [](const std::filesystem::path& home) { rig::ReviewHome{home}; });
    MainView& view = app.showView();
    view.resize(size.width, size.height);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/swirl-figures");
    ASSERT_TRUE(QDir().mkpath(folder));
    int looked = 0;
    auto check = [&](const QString& name) {
        vuzavo::testing::settleScreens(app.scheduler, view);
        QString file = folder + QLatin1Char('/') + name + QStringLiteral("-%1x%2").arg(size.width).arg(size.height);
        if (size.scale != 1) file += QStringLiteral("@%1x").arg(size.scale);
        view.grab().save(file + QStringLiteral(".png"));
        // A figure drawn over a swirl: the small swirl's centre, or a widget laid on the swirl itself.
        auto lookAt = [&](QWidget& figure, QWidget& swirl) {
            if (!figure.isVisible()) return;
            const double eye = DaziruRenderer::eyeRadius(QSizeF(swirl.size()));
            const QPointF middle(swirl.width() / 2.0, swirl.height() / 2.0);
            const QPoint offset = figure.mapTo(&swirl, QPoint());
            for (const auto& drawn : vuzavo::testing::textBoxes(figure)) {
                ++looked;
                const double past = pastClearMiddle(drawn.box.translated(offset), middle, eye);
                EXPECT_LE(past, 0.5) << name.toStdString() << ": \"" << drawn.text.toStdString() << "\" reaches "
                                     << past << " points past the clear middle of a " << swirl.width()
                                     << "-point swirl's eye";
            }
        };
        for (MiniDaziru* swirl : view.findChildren<MiniDaziru*>()) {
            if (!swirl->isVisible() || !swirl->center()) continue;
            lookAt(*swirl->center(), *swirl);
            // A figure of several lines stacks them as widgets of their own.
            for (QWidget* line : swirl->center()->findChildren<QWidget*>()) lookAt(*line, *swirl);
        }
        for (DaziruView* swirl : view.findChildren<DaziruView*>()) {
            if (!swirl->isVisible()) continue;
            for (QWidget* figure : swirl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) lookAt(*figure, *swirl);
        }
        for (DaziruStageCore* stage : view.findChildren<DaziruStageCore*>()) {
            if (!stage->isVisible()) continue;
            const double eye = DaziruRenderer::eyeRadius(QSizeF(stage->size()));
            const QPointF middle(stage->width() / 2.0, stage->height() / 2.0);
            for (const auto& drawn : vuzavo::testing::textBoxes(stage->size(), [&](QPainter& p) { stage->paintReadoutAtRest(p); })) {
                ++looked;
                const double past = pastClearMiddle(drawn.box, middle, eye);
                EXPECT_LE(past, 0.5) << name.toStdString() << ": \"" << drawn.text.toStdString() << "\" reaches "
                                     << past << " points past the clear middle of the stage's eye (" << stage->width()
                                     << " x " << stage->height() << ")";
            }
        }
    };

    ScanModel& scan = app.models.scan();
    check(QStringLiteral("cleanup"));
    scan.startScan();
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }, 120));
    check(QStringLiteral("cleanup-done"));

    app.navigation.show(AppModule::clutter);
    ClutterModel& clutter = app.models.clutter();
    if (!clutter.hasStarted()) clutter.scan(false);
    ASSERT_TRUE(app.runUntil([&] { return clutter.hasStarted() && !clutter.isScanning(); }, 120));
    check(QStringLiteral("clutter"));
    clutter.setAllShown(ClutterTab::large, true);
    check(QStringLiteral("clutter-selected"));

    app.navigation.show(AppModule::protection);
    ProtectionModel& protection = app.models.protection();
    if (!protection.hasScanned()) protection.scan(false);
    ASSERT_TRUE(app.runUntil([&] { return protection.hasScanned() && !protection.isScanning(); }, 120));
    check(QStringLiteral("protection"));

    app.navigation.show(AppModule::contacts);
    ContactsModel& contacts = app.models.contacts();
    ASSERT_TRUE(app.runUntil([&] { return contacts.phase().kind == ContactsPhase::Kind::ready; }, 120));
    check(QStringLiteral("contacts"));

    // The Applications hero counts the apps in its eye; a lived-in machine has hundreds, and the
    // review home only a few, so the count is given the figure such a machine shows.
    app.navigation.show(AppModule::applications);
    AppsModel& apps = app.models.apps();
    ASSERT_TRUE(app.runUntil([&] { return !apps.isLoading() && !apps.apps().empty(); }, 120));
    std::vector<std::pair<MiniDaziru*, ValueLabel*>> counts;
    for (MiniDaziru* swirl : view.findChildren<MiniDaziru*>()) {
        if (auto* count = qobject_cast<ValueLabel*>(swirl->center()); count && swirl->isVisible()) {
            count->setText(QStringLiteral("1210"));
            counts.emplace_back(swirl, count);
        }
    }
    ASSERT_EQ(counts.size(), 1u) << "the Applications hero's count";
    check(QStringLiteral("applications"));
    // A glowing figure is drawn as a picture the text probe cannot read: its line's box is the
    // label less the glow's margin.
    auto glowingFigureInEye = [&](const QString& name, MiniDaziru& swirl, ValueLabel& figure) {
        ++looked;
        const QRectF line =
            QRectF(QRect(figure.mapTo(&swirl, QPoint()), figure.size())).adjusted(6, 6, -6, -6);
        const double past = pastClearMiddle(line, QPointF(swirl.width() / 2.0, swirl.height() / 2.0),
                                            DaziruRenderer::eyeRadius(QSizeF(swirl.size())));
        EXPECT_LE(past, 0.5) << name.toStdString() << ": \"" << figure.text().toStdString() << "\" reaches " << past
                             << " points past the clear middle of a " << swirl.width() << "-point swirl's eye";
    };
    for (const auto& [swirl, count] : counts) glowingFigureInEye(QStringLiteral("applications"), *swirl, *count);

    // The Leftovers summary stacks the selected size over its unit in its eye; a figure as wide as
    // they come there.
    apps.show(AppsMode::orphans);
    ASSERT_TRUE(app.runUntil([&] { return !apps.isSearchingOrphans() && apps.orphans(); }, 120));
    vuzavo::testing::settleScreens(app.scheduler, view);
    std::vector<std::pair<MiniDaziru*, ValueLabel*>> sizes;
    for (MiniDaziru* swirl : view.findChildren<MiniDaziru*>()) {
        if (!swirl->isVisible() || !swirl->center()) continue;
        const auto labels = swirl->center()->findChildren<ValueLabel*>();
        if (labels.size() != 2) continue;
        labels[0]->setText(QStringLiteral("999.9"));
        labels[1]->setText(QStringLiteral("MB"));
        sizes.emplace_back(swirl, labels[0]);
    }
    ASSERT_EQ(sizes.size(), 1u) << "the Leftovers summary's size and unit";
    check(QStringLiteral("leftovers"));
    for (const auto& [swirl, number] : sizes) glowingFigureInEye(QStringLiteral("leftovers"), *swirl, *number);
    EXPECT_GE(looked, 10) << "the figures of every swirl looked at";
}

INSTANTIATE_TEST_SUITE_P(Least, SwirlFigures, ::testing::Values(ReviewSize{800, 560}), vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Doubled, SwirlFigures, ::testing::Values(ReviewSize{800, 560, 2}),
                         vuzavo::testing::reviewSizeLabel);
