#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "QtApp.h"
#include "Settle.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/ModuleRail.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace vuzavo;

namespace {

struct Rail {
    explicit Rail(bool shown = true) {
        rail.resize(rail.sizeHint());
        if (shown) rail.show();
    }
    daziru::platform::EnvironmentOverride env{std::map<std::string, std::string>{}};
    TestScheduler scheduler;
    SoundEngine sound{scheduler, {}};
    daziru::platform::MemoryDefaults defaults;
    AppNavigation navigation{defaults, sound, LaunchHooks{}};
    ModuleRail rail{navigation};
};

} // namespace

TEST(ModuleRail, ButtonsSwitchModulesAndTheRingGlidesToTheSelection) {
    Rail r;
    EXPECT_EQ(r.rail.width(), ModuleRail::expandedWidth);
    EXPECT_GE(r.rail.height(), 503); // nine buttons, the collapse button and the least top inset
    EXPECT_EQ(r.rail.ringRect(),
              QRectF(r.rail.button(AppModule::fullCare)->geometry()).adjusted(0, 0, -(172 - 24 - 44), 0));
    EXPECT_TRUE(r.rail.button(AppModule::fullCare)->isChecked());
    EXPECT_EQ(r.rail.button(AppModule::drives)->toolTip(), text(QStringLiteral("module.drives")));

    vuzavo::testing::click(r.rail.button(AppModule::drives), {10, 10});
    EXPECT_EQ(r.navigation.module(), AppModule::drives);
    EXPECT_EQ(r.sound.counters().ticks, 1);
    EXPECT_TRUE(r.rail.button(AppModule::drives)->isChecked());
    EXPECT_FALSE(r.rail.button(AppModule::fullCare)->isChecked());
    // The ring is on its way: it ends where the Drives button's tile is.
    EXPECT_EQ(r.rail.ringTarget().top(), r.rail.button(AppModule::drives)->geometry().top());
    EXPECT_NE(r.rail.ringRect(), r.rail.ringTarget());
    r.rail.finishAnimations();
    EXPECT_EQ(r.rail.ringRect(), r.rail.ringTarget());

    // Clicking the selected button changes nothing and keeps it selected.
    vuzavo::testing::click(r.rail.button(AppModule::drives), {10, 10});
    EXPECT_EQ(r.sound.counters().ticks, 1);
    EXPECT_TRUE(r.rail.button(AppModule::drives)->isChecked());

    // The rail is drawn: the tile of an unselected button is lighter than the night behind it.
    QImage image(r.rail.size(), QImage::Format_ARGB32);
    r.rail.render(&image);
    EXPECT_GT(qGray(image.pixel(34, 56 + 22)), qGray(image.pixel(5, 30)));
}

TEST(ModuleRail, TheCollapseButtonTogglesWidthTitlesAndStoredState) {
    Rail r;
    auto* collapse = r.rail.collapseButton();
    EXPECT_EQ(collapse->size(), QSize(44, 30));
    EXPECT_EQ(collapse->toolTip(), text(QStringLiteral("rail.collapse")));
    EXPECT_GE(collapse->geometry().bottom() + 1, r.rail.height() - 16);

    vuzavo::testing::click(collapse, {5, 5});
    EXPECT_TRUE(r.navigation.railCollapsed());
    EXPECT_EQ(r.defaults.boolValue("railCollapsed"), true);
    EXPECT_EQ(collapse->toolTip(), text(QStringLiteral("rail.expand")));
    r.rail.finishAnimations();
    EXPECT_EQ(r.rail.width(), ModuleRail::collapsedWidth);
    EXPECT_EQ(r.rail.expansion(), 0);
    EXPECT_EQ(r.rail.button(AppModule::cleanup)->width(), 44);

    vuzavo::testing::click(collapse, {5, 5});
    EXPECT_EQ(r.defaults.boolValue("railCollapsed"), false);
    r.rail.finishAnimations();
    EXPECT_EQ(r.rail.width(), ModuleRail::expandedWidth);
    EXPECT_EQ(r.rail.expansion(), 1);
    EXPECT_EQ(r.sound.counters().ticks, 0);
}

// Every title reads whole in the expanded rail, selected or not. While the rail changes width the
// titles keep that size and fade together: none is cut to nothing (or shrunk) while another still
// shows, as "Performance", the widest, was at the width a window of 900 x 600 passes through.
TEST(ModuleRail, TitlesReadWholeAndFadeTogetherAsTheRailChangesWidth) {
    Rail r;
    paint::TextCutRecorder cuts;
    // The brightest pixel of the title, right of the tile and above its shortcut.
    auto labelBrightness = [](QAbstractButton* button) {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int most = 0;
        for (int y = 0; y < image.height() / 2; ++y)
            for (int x = 50; x < image.width(); ++x) most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    std::vector<QAbstractButton*> buttons;
    for (const auto& entry : appModules) buttons.push_back(r.rail.button(entry.module));
    for (const auto& entry : appModules) {
        r.navigation.show(entry.module);
        QImage image(r.rail.size(), QImage::Format_ARGB32_Premultiplied);
        r.rail.render(&image);
        EXPECT_TRUE(cuts.cuts().empty()) << r.rail.button(entry.module)->toolTip().toStdString()
                                         << " selected: " << cuts.cuts().front().text.toStdString() << " reads "
                                         << cuts.cuts().front().shown.toStdString();
    }
    std::vector<int> whole;
    for (QAbstractButton* button : buttons) whole.push_back(labelBrightness(button));
    const int widest = buttons.front()->width();
    for (int width = widest; width >= 44; width -= 2) {
        double least = 1, most = 0;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            buttons[i]->resize(width, buttons[i]->height());
            const double shown = double(labelBrightness(buttons[i])) / whole[i];
            least = std::min(least, shown);
            most = std::max(most, shown);
        }
        EXPECT_LT(most - least, 0.25) << "at a button " << width << " points wide";
    }
    EXPECT_TRUE(cuts.cuts().empty());
}

// A window that opens narrower than the expanded rail needs shows the narrow rail at once, with no
// titles sliding out over its first frames.
TEST(ModuleRail, ARailNarrowBeforeItShowsIsNarrowAtOnce) {
    Rail r(false);
    r.rail.setNarrow(true);
    EXPECT_EQ(r.rail.width(), ModuleRail::collapsedWidth);
    EXPECT_EQ(r.rail.expansion(), 0);
    r.rail.show();
    // Made narrow while shown, it glides there.
    r.rail.setNarrow(false);
    EXPECT_EQ(r.rail.width(), ModuleRail::collapsedWidth);
    r.rail.finishAnimations();
    EXPECT_EQ(r.rail.width(), ModuleRail::expandedWidth);
}

namespace {

// Counts paints and timer events anywhere under a widget (itself included), by widget.
struct TreeEvents : QObject {
    explicit TreeEvents(QWidget* root) : root(root) { QCoreApplication::instance()->installEventFilter(this); }
    ~TreeEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        const bool inside = object == root || root->isAncestorOf(widget) ||
                            (object->parent() && (object->parent() == root ||
                                                  root->isAncestorOf(qobject_cast<QWidget*>(object->parent()))));
        if (!inside) return false;
        if (event->type() == QEvent::Paint && widget) ++paints[widget];
        if (event->type() == QEvent::Timer) ++timers;
        return false;
    }
    void run(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
    QWidget* root;
    std::map<QWidget*, int> paints;
    int timers = 0;
};

} // namespace

// The ring leaves nothing behind where it stood, even when its first step is a long one (a
// frame late behind a module's first showing): in a rail as tall as a window's, whose buttons
// start lower than at its least, its top edge stayed on the first button.
TEST(ModuleRail, TheRingLeavesNothingBehindWhereItStood) {
    Rail r;
    r.rail.resize(r.rail.width(), 700);
    ASSERT_TRUE(vuzavo::test::settlePaints(&r.rail, {&r.rail}));
    r.navigation.show(AppModule::clutter);
    r.rail.finishAnimations(); // the whole way in one step
    ASSERT_TRUE(vuzavo::test::settlePaints(&r.rail, {&r.rail}));
    auto onScreen = [&] { return r.rail.screen()->grabWindow(r.rail.winId()).toImage(); };
    const QImage moved = onScreen();
    r.rail.repaint();
    const QImage whole = onScreen();
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(moved == whole);
}

TEST(ModuleRail, TheRingGlidesRepaintingOnlyItsWayAndRestsOnceThere) {
    Rail r;
    ASSERT_TRUE(vuzavo::test::settlePaints(&r.rail, {&r.rail}));
    ASSERT_EQ(r.navigation.module(), AppModule::fullCare);
    {
        TreeEvents events(&r.rail);
        r.navigation.show(AppModule::cleanup);
        events.run(1500);
        EXPECT_EQ(r.rail.ringRect(), r.rail.ringTarget());
        // The ring passed from the first button to the second: the buttons below them were
        // never drawn again, nor was the rail's ground beyond the ring's way.
        for (auto module : {AppModule::applications, AppModule::performance, AppModule::protection, AppModule::contacts,
                            AppModule::drives})
            EXPECT_EQ(events.paints[r.rail.button(module)], 0) << int(module);
        EXPECT_EQ(events.paints[r.rail.collapseButton()], 0);
    }
    // Once it stands, nothing in the rail runs or draws.
    ASSERT_TRUE(vuzavo::test::settlePaints(&r.rail, {&r.rail}));
    TreeEvents still(&r.rail);
    still.run(1000);
    EXPECT_EQ(still.timers, 0);
    int paints = 0;
    for (const auto& [widget, count] : still.paints) paints += count;
    EXPECT_EQ(paints, 0);
}
