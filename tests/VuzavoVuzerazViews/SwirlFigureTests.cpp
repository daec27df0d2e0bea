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

// A window in the least size or density with a module shown, and the look at the figures of every
// swirl in it as the module stands.
struct FigureWalk {
    ReviewSize size;
    rig::App app;
    MainView& view;
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/swirl-figures");
    int looked = 0;

    FigureWalk(ReviewSize size, AppModule module)
        : size(size),
          app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}}, true, rig::HomeLayout::linuxPlaces,
              [](const std::filesystem::path& home) { rig::ReviewHome{home}; }),
          view(app.showView()) {
        view.resize(size.width, size.height);
        EXPECT_TRUE(QDir().mkpath(folder));
        if (module != AppModule::cleanup) app.navigation.show(module);
    }
    ~FigureWalk() { EXPECT_GE(looked, 1) << "the figures of the module's swirls looked at"; }

    void check(const QString& name) {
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
    }

    // A glowing figure is drawn as a picture the text probe cannot read: its line's box is the
    // label less the glow's margin.
    void glowingFigureInEye(const QString& name, MiniDaziru& swirl, ValueLabel& figure) {
        ++looked;
        const QRectF line = QRectF(QRect(figure.mapTo(&swirl, QPoint()), figure.size())).adjusted(6, 6, -6, -6);
        const double past = pastClearMiddle(line, QPointF(swirl.width() / 2.0, swirl.height() / 2.0),
                                            DaziruRenderer::eyeRadius(QSizeF(swirl.size())));
        EXPECT_LE(past, 0.5) << name.toStdString() << ": \"" << figure.text().toStdString() << "\" reaches " << past
                             << " points past the clear middle of a " << swirl.width() << "-point swirl's eye";
    }
};

} // namespace

// One module a test: each walk starts a window of its own, and together they took two thirds of
// their time-out under the sanitizers on a loaded machine.
TEST_P(SwirlFigures, CleanupsReadoutStandsInsideItsEye) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    FigureWalk walk(GetParam(), AppModule::cleanup);
    ScanModel& scan = walk.app.models.scan();
    walk.check(QStringLiteral("cleanup"));
    scan.startScan();
    ASSERT_TRUE(walk.app.runUntil([&] { return scan.phase() == ScanPhase::done; }, 120));
    walk.check(QStringLiteral("cleanup-done"));
}

TEST_P(SwirlFigures, ClutterReadoutsStandInsideTheirEyes) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    FigureWalk walk(GetParam(), AppModule::clutter);
    ClutterModel& clutter = walk.app.models.clutter();
    if (!clutter.hasStarted()) clutter.scan(false);
    ASSERT_TRUE(walk.app.runUntil([&] { return clutter.hasStarted() && !clutter.isScanning(); }, 120));
    walk.check(QStringLiteral("clutter"));
    clutter.setAllShown(ClutterTab::large, true);
    walk.check(QStringLiteral("clutter-selected"));
}

TEST_P(SwirlFigures, ProtectionAndContactsReadoutsStandInsideTheirEyes) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    FigureWalk walk(GetParam(), AppModule::protection);
    ProtectionModel& protection = walk.app.models.protection();
    if (!protection.hasScanned()) protection.scan(false);
    ASSERT_TRUE(walk.app.runUntil([&] { return protection.hasScanned() && !protection.isScanning(); }, 120));
    walk.check(QStringLiteral("protection"));

    walk.app.navigation.show(AppModule::contacts);
    ContactsModel& contacts = walk.app.models.contacts();
    ASSERT_TRUE(walk.app.runUntil([&] { return contacts.phase().kind == ContactsPhase::Kind::ready; }, 120));
    walk.check(QStringLiteral("contacts"));
}

TEST_P(SwirlFigures, ApplicationsReadoutsStandInsideTheirEyes) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    FigureWalk walk(GetParam(), AppModule::applications);
    MainView& view = walk.view;
    // The Applications hero counts the apps in its eye; a lived-in machine has hundreds, and the
    // review home only a few, so the count is given the figure such a machine shows.
    AppsModel& apps = walk.app.models.apps();
    ASSERT_TRUE(walk.app.runUntil([&] { return !apps.isLoading() && !apps.apps().empty(); }, 120));
    std::vector<std::pair<MiniDaziru*, ValueLabel*>> counts;
    for (MiniDaziru* swirl : view.findChildren<MiniDaziru*>()) {
        if (auto* count = qobject_cast<ValueLabel*>(swirl->center()); count && swirl->isVisible()) {
            count->setText(QStringLiteral("1210"));
            counts.emplace_back(swirl, count);
        }
    }
    ASSERT_EQ(counts.size(), 1u) << "the Applications hero's count";
    walk.check(QStringLiteral("applications"));
    for (const auto& [swirl, count] : counts) walk.glowingFigureInEye(QStringLiteral("applications"), *swirl, *count);

    // The Leftovers summary stacks the selected size over its unit in its eye; a figure as wide as
    // they come there.
    apps.show(AppsMode::orphans);
    ASSERT_TRUE(walk.app.runUntil([&] { return !apps.isSearchingOrphans() && apps.orphans(); }, 120));
    vuzavo::testing::settleScreens(walk.app.scheduler, view);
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
    walk.check(QStringLiteral("leftovers"));
    for (const auto& [swirl, number] : sizes) walk.glowingFigureInEye(QStringLiteral("leftovers"), *swirl, *number);
}

INSTANTIATE_TEST_SUITE_P(Least, SwirlFigures, ::testing::Values(ReviewSize{800, 560}), vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Doubled, SwirlFigures, ::testing::Values(ReviewSize{800, 560, 2}),
                         vuzavo::testing::reviewSizeLabel);
