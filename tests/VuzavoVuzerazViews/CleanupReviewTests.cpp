// Draws the Cleanup panels in their phases from fixture-home scans and writes them as one PNG
// into the build folder (review/cleanup-panels.png), to be looked at by eye. It asserts only that
// the scans ran and the picture was written; the other tests check the behaviour.
#include "CleanupPanelFixtures.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/SidePanelBackdrop.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;

namespace {

// The hosts, the side panels and the backdrop take this height, and the rows of the combined page
// are spaced from it, so a change here moves the whole sheet together.
constexpr int cleanupPanelHeight = 740;

// The screen behind the panels: the night with a violet glow, as the backdrop roughly looks.
class Night : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), paint::colour(Theme::night));
        // The glow ends in the same violet at zero alpha, so it fades into the night fill painted
        // before it instead of stopping at an edge.
        QRadialGradient glow(QPointF(width() * 0.2, height() * 0.3), width() * 0.9);
        glow.setColorAt(0, paint::colour(Theme::violet, 0.22));
        glow.setColorAt(1, paint::colour(Theme::violet, 0));
        p.fillRect(rect(), glow);
    }
};

// A 420-point column with the side panel backdrop and the given panel over it.
struct Column {
    Night host;
    explicit Column(int width = SidePanel::panelWidth) { host.resize(width, cleanupPanelHeight); }
    // Hands the panel to the host, which then deletes it. The backdrop is made first, so it lies
    // beneath the panel in the stacking order. Call this before the host is shown: setParent hides
    // a widget, and children present at that time appear together with the host.
    void put(QWidget* panel) {
        auto* backdrop = new SidePanelBackdrop(&host);
        backdrop->setGeometry(host.width() - SidePanelBackdrop::panelWidth, 0, SidePanelBackdrop::panelWidth,
                              cleanupPanelHeight);
        panel->setParent(&host);
        // The panel keeps the width it already has and is pushed against the right edge, so it
        // must have its width before it is put here.
        panel->setGeometry(host.width() - panel->width(), 0, panel->width(), cleanupPanelHeight);
    }
    // Lets the event loop run for settleMs before grabbing, so a second call on the same column
    // shows a later moment. Showing a host that is already visible changes nothing.
    QImage shot(int settleMs = 30) {
        host.show();
        settleEvents(settleMs);
        return host.grab().toImage();
    }
};

// The point is the left end of the text's baseline, so the caption stands above it.
void caption(QPainter& p, const QPoint& at, const QString& text) {
    p.setFont(paint::font(11, QFont::DemiBold, paint::Design::monospaced));
    p.setPen(paint::white(0.6));
    p.drawText(at, text);
}

// Many caches, so the detail list has to scroll.
void fillManyCaches(const daziru::test::TempDir& home) {
    // The remainder is taken before the sum, so sizes stay from 5,000 to under 95,000 bytes: app0
    // has 5,000, app1 has 12,919 and app12 wraps round to 10,028. No two are equal, and their
    // order by size differs from the order of their numbers.
    for (int i = 0; i < 40; ++i) {
        writeSized(home, "Library/Caches/com.vendor.app" + std::to_string(i) + "/blob",
                   std::size_t(5'000 + i * 7'919 % 90'000));
    }
}

// Builds a category from values, without a scan. The id must be one that find knows, since its
// result is dereferenced unchecked. The bytes count unselected items too: 40,000 selected and
// 30,000 unselected give a category of 70,000.
ScanCategory sample(const char* id, std::vector<std::pair<std::int64_t, bool>> items,
                    ScanCategory::State state = ScanCategory::State::finished) {
    ScanCategory category = *ScanCategory::find(id);
    int n = 0;
    for (const auto& [bytes, selected] : items) {
        ScanItem made;
        // Ids follow the position in the list, item0, item1 and so on, so they are unique within
        // one category only.
        made.id = made.title = "item" + std::to_string(n++);
        made.bytes = bytes;
        made.selected = selected;
        category.items.push_back(made);
        category.bytes += bytes;
    }
    category.state = state;
    category.visible = true;
    return category;
}

} // namespace

TEST(CleanupReview, WritesThePanelsInTheirPhases) {
    // This default applies to the whole process and reaches only QLocale objects made afterwards,
    // so it comes before the first panel; figures then read the same on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::vector<std::pair<QString, QImage>> shots;

    // Each panel is made once its model is in the phase shown, so it starts settled; only the
    // cleaning shot catches cards on their way out.
    {
        // In these blocks the stage is declared before the column, so the panel is destroyed
        // before the model it was given.
        ScannedHome stage;
        Column column;
        column.put(new SidePanel(*stage.model, nullptr, nullptr));
        shots.emplace_back(QStringLiteral("ready"), column.shot());
    }
    {
        ScannedHome stage;
        stage.model->startScan();
        // Stops as soon as four categories have finished, which leaves the scan to be drawn
        // partway through.
        ASSERT_TRUE(stage.runUntil([&] { return stage.model->finishedCount() >= 4; }));
        Column column;
        column.put(new SidePanel(*stage.model, nullptr, nullptr));
        shots.emplace_back(QStringLiteral("scanning"), column.shot());
    }
    {
        // Without full disk access: the banner and the locked backups and trash.
        ScannedHome stage(true, false);
        ASSERT_TRUE(stage.scan());
        stage.model->toggleItem("Library/Caches/org.tiny", "caches");
        Column column;
        PointerState pointer;
        CardFramesKey frames;
        frames.setRoot(&column.host);
        auto* panel = new SidePanel(*stage.model, nullptr, &pointer, &frames);
        column.put(panel);
        // The cards need their places before a frame is read, so the host is shown and its events
        // run first.
        column.host.show();
        settleEvents(20);
        if (CategoryCard* card = panel->card("derivedData")) {
            // The hover has two halves: the shared pointer location, 40 to the right of the card's
            // centre, and the hover sent to the card itself.
            pointer.setLocation(frames.frameOf(card).center() + QPointF(40, 0));
            vuzavo::testing::hover(card, true);
        }
        shots.emplace_back(QStringLiteral("done, no full disk access, hover"), column.shot());
    }
    {
        ScannedHome stage;
        ASSERT_TRUE(stage.scan());
        Column column;
        column.put(new SidePanel(*stage.model, nullptr, nullptr));
        // The panel is already on screen when cleaning starts, so it goes through the change live;
        // one built during cleaning would have no cards on their way out.
        column.host.show();
        settleEvents(20);
        stage.model->requestCleaning();
        stage.model->confirmCleaning();
        // Early targets gone, later ones on their way out.
        stage.scheduler.advance(0.6);
        // Two clocks are at work: advance moves the model's scheduler, while settleEvents spends
        // real time on the widgets' animations. The 400 ms let the first cards finish leaving;
        // after the second advance the shot waits only 200 ms and catches the next ones midway.
        settleEvents(400);
        stage.scheduler.advance(0.6);
        shots.emplace_back(QStringLiteral("cleaning"), column.shot(200));
    }
    {
        ScanStage stage;
        stage.disk.add("caches", {item("com.example.big", 5'000'000), item("com.example.small", 1'000'000)});
        stage.disk.add("logs", {item("install.log", 300'000)});
        stage.disk.add("huggingface", {item("models--tiny", 9'000'000)});
        ScanServices environment = stage.fakeEnvironment();
        // Stands in for the removal and ignores what it is handed: one item goes and frees
        // 5,000,000 bytes, one fails for lack of permission and one was already missing. It has to
        // be set before make receives the environment.
        environment.clean = [](const std::vector<ScanCategory>&) {
            return std::vector<CleanOutcome>{
                {"caches", "com.example.big", "com.example.big", 5'000'000, std::nullopt},
                {"caches", "com.example.small", "com.example.small", 0, CleanFailure::permission},
                {"logs", "install.log", "install.log", 0, CleanFailure::missing}};
        };
        ScanModel& model = stage.make(environment);
        model.startScan();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
        model.requestCleaning();
        model.confirmCleaning();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));
        Column column;
        column.put(new SidePanel(model, nullptr, nullptr));
        shots.emplace_back(QStringLiteral("clean with failures"), column.shot());
    }
    {
        ScannedHome stage;
        ASSERT_TRUE(stage.scan());
        stage.model->setAll(true);
        ASSERT_TRUE(stage.clean());
        Column column;
        column.put(new SidePanel(*stage.model, nullptr, nullptr));
        shots.emplace_back(QStringLiteral("clean, all removed"), column.shot());
    }
    {
        ScannedHome stage;
        // The extra caches must be on disk before the scan, which is what brings them into the
        // model; they also ensure that the item indexes 2 and 5 used below exist.
        fillManyCaches(stage.home);
        ASSERT_TRUE(stage.scan());
        stage.model->toggleItem(stage.model->category("caches")->items.at(2).id, "caches");
        stage.model->toggleItem(stage.model->category("caches")->items.at(5).id, "caches");
        Column column;
        auto* panel = new DetailPanel(*stage.model, "caches");
        column.put(panel);
        column.host.show();
        settleEvents(50);
        vuzavo::testing::hover(panel->list()->viewport(), true);
        // A scroll area gets its mouse events through the viewport, so the move is sent there, at
        // the centre of the row given by rowRect(3).
        QMouseEvent move(QEvent::MouseMove, QPointF(panel->rowRect(3).center()), QPointF(panel->rowRect(3).center()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(panel->list()->viewport(), &move);
        shots.emplace_back(QStringLiteral("detail"), column.shot(100));
        // Among the forty made names eleven contain this text: app1 and app10 to app19.
        panel->setQuery(QStringLiteral("app1"));
        shots.emplace_back(QStringLiteral("detail, search \"app1\""), column.shot(100));
    }
    {
        // The trash forced into the selection: the permanent warning beside the running tools.
        ScannedHome stage(true, true, {{"DAZIRU_SELECT", "trash=old"}});
        fillManyCaches(stage.home);
        ASSERT_TRUE(stage.scan());
        stage.model->setItems("huggingface", std::nullopt, true);
        // Requested but not confirmed, so the model waits at the question that the panel draws.
        stage.model->requestCleaning();
        Night host;
        host.resize(2 * SidePanel::panelWidth, cleanupPanelHeight);
        auto* panel = new ConfirmPanel(*stage.model, &host);
        panel->show();
        host.show();
        settleEvents(30);
        shots.emplace_back(QStringLiteral("confirmation, 10 categories, both warnings"), host.grab().toImage());
    }
    {
        // The card in its states, from values.
        Night host;
        host.resize(2 * SidePanel::panelWidth, cleanupPanelHeight);
        auto* list = new QVBoxLayout(&host);
        list->setContentsMargins(22, 20, 22, 20);
        list->setSpacing(7);
        struct Shown {
            ScanCategory category;
            bool interactive;
            bool settled;
        };
        ScanCategory partial = sample("logs", {{40'000, true}, {30'000, false}});
        partial.partiallyDenied = true;
        ScanCategory locked = sample("backups", {});
        locked.locked = true;
        // Starts as an ordinary finished card. The list below stores a copy, so the flag set later
        // reaches the card only through setCategory.
        ScanCategory dissolving = sample("npm", {{80'000, true}});
        // The dissolving entry has to stay last, because its card is fetched with cards.back().
        const std::vector<Shown> shown = {
            {sample("caches", {{120'000, true}}, ScanCategory::State::running), false, false},
            {sample("derivedData", {{250'000, true}, {50'000, true}}), true, true},
            {partial, true, true},
            {sample("huggingface", {{300'000, false}}), true, true},
            {sample("pip", {}), true, true},
            {locked, true, true},
            {sample("gradle", {{90'000, true}}), false, true},
            {sample("simulators", {{700'000, true}}, ScanCategory::State::finished), true, false},
            {dissolving, false, true},
        };
        std::vector<CategoryCard*> cards;
        PointerState pointer;
        pointer.setLocation(QPointF(560, 200));
        for (const Shown& s : shown) {
            auto* card = new CategoryCard(s.category, 400'000, 48, s.interactive, s.settled, &pointer);
            list->addWidget(card);
            cards.push_back(card);
        }
        // The stretch takes the spare height, so the cards keep their own and stay at the top.
        list->addStretch(1);
        host.show();
        settleEvents(20);
        dissolving.dissolved = true;
        cards.back()->setCategory(dissolving);
        settleEvents(200);
        shots.emplace_back(QStringLiteral("cards: running, all, partial+partly unreadable, none, empty, locked, not "
                                          "interactive, finished while scanning, dissolving; pointer at 560,200"),
                           host.grab().toImage());
    }

    // Three panels to a row; wider shots take two places.
    const int cell = SidePanel::panelWidth + 20;
    // Of the 40 extra, 30 lie above the shot for its caption and 10 below it.
    const int rowHeight = cleanupPanelHeight + 40;
    int x = 0;
    int y = 0;
    std::vector<std::pair<QPoint, std::size_t>> placed;
    // Fills rows in order and never goes back to a gap. With shots of 420 and 840 pixels the rows
    // hold 3, 3, 2, 1 and 1: the confirmation needs two places, finds one left beside the detail
    // shots and starts a new row, as do the cards after it.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const int span = shots[i].second.width() > SidePanel::panelWidth * 1.5 ? 2 : 1;
        if (x + span > 3) {
            x = 0;
            ++y;
        }
        placed.emplace_back(QPoint(x * cell + 10, y * rowHeight + 30), i);
        x += span;
    }
    // y is the index of the last row used, hence the added one: five rows of 780 make a page 3,900
    // high.
    QImage page(3 * cell, (y + 1) * rowHeight, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(20, 20, 26));
    {
        // The painter lives in its own block, so it has finished with the page before the page is
        // saved.
        QPainter p(&page);
        for (const auto& [at, index] : placed) {
            caption(p, at - QPoint(0, 10), shots[index].first);
            // Works on a copy, so the stored shot keeps its pixel ratio for its own file; at ratio
            // 1 the picture is drawn pixel for pixel.
            QImage shot = shots[index].second;
            shot.setDevicePixelRatio(1);
            p.drawImage(at, shot);
        }
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("cleanup-panels.png"));
    ASSERT_TRUE(page.save(path, "PNG", 90)); // light compression: quick to write
    // Each shot alone too, at full size, for a closer look.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/cleanup")));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // Numbers are padded to two digits in the order the shots were taken, from 00 for the
        // ready panel to 09 for the cards, so inserting a shot renumbers those after it.
        shots[i].second.save(folder + QStringLiteral("/cleanup/%1.png").arg(i, 2, 10, QLatin1Char('0')), "PNG", 90);
    }
    std::printf("review sheet: %s\n", qPrintable(QDir::cleanPath(path)));
}
