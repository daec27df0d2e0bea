#include "QtApp.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::testing::click;
using vuzavo::testing::pressKey;

namespace {

// A host that counts the keys that reach it.
struct KeyCountingHost : QWidget {
    int keys = 0;
    void keyPressEvent(QKeyEvent* event) override {
        ++keys;
        event->accept();
    }
};

struct SheetFixture {
    KeyCountingHost host;
    int behindClicks = 0;
    QuietButton* behind;
    ModuleSheet* sheet;
    QuietButton* cancel;
    GlowButton* confirm;
    int dismissed = 0;
    int cancelled = 0;
    int confirmed = 0;

    SheetFixture() {
        host.resize(900, 700);
        behind = new QuietButton(QStringLiteral("button.scan"), {}, 32, &host);
        behind->setGeometry(10, 10, 100, 32);
        QObject::connect(behind, &QAbstractButton::clicked, [this] { ++behindClicks; });
        sheet = new ModuleSheet(&host, 460);
        sheet->addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title"),
                                          QStringLiteral("confirm.message")));
        auto* row = new QWidget;
        auto* buttons = new QHBoxLayout(row);
        cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
        confirm = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        sheet->addContent(row, {});
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { ++cancelled; });
        QObject::connect(confirm, &QAbstractButton::clicked, [this] { ++confirmed; });
        host.show();
        sheet->show();
    }
};

} // namespace

TEST(ModuleSheet, CoversTheHostWithACentredCardOfTheGivenWidth) {
    SheetFixture f;
    EXPECT_EQ(f.sheet->geometry(), f.host.rect());
    const QRect card = f.sheet->cardGeometry();
    EXPECT_EQ(card.width(), 460);
    EXPECT_EQ(card.center().x(), f.host.rect().center().x());
    EXPECT_NEAR(card.center().y(), f.host.rect().center().y(), 1);
    f.host.resize(1000, 800);
    EXPECT_EQ(f.sheet->geometry(), f.host.rect());
    EXPECT_NEAR(f.sheet->cardGeometry().center().x(), 500, 1);

    // A card taller than the space keeps 20 points from the top and is not squeezed.
    f.host.resize(1000, 150);
    EXPECT_EQ(f.sheet->cardGeometry().top(), 20);
    EXPECT_GT(f.sheet->cardGeometry().height(), 150 - 40);
}

namespace {

// A confirmation over a list of `listHeight` points that holds `contentHeight` points of rows,
// with `extra` points of other content below the list.
struct ListSheet {
    QScrollArea outer; // the window's frame, which scrolls a host taller than itself
    QWidget* host = new QWidget;
    ModuleSheet* sheet;
    QScrollArea* list;
    QuietButton* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    GlowButton* confirm = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));

    ListSheet(QSize hostSize, QSize seen, int cardWidth, int contentHeight, int listHeight, int extra = 0) {
        outer.setFrameShape(QFrame::NoFrame);
        outer.setWidget(host);
        host->resize(hostSize);
        outer.resize(seen);
        sheet = new ModuleSheet(host, cardWidth);
        sheet->addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title"),
                                          QStringLiteral("confirm.message")));
        sheet->addSpacing(18);
        auto* rows = new QWidget;
        rows->setFixedHeight(contentHeight);
        list = plainScrollArea(rows, listHeight);
        sheet->addContent(list, {});
        if (extra > 0) {
            auto* more = new QWidget;
            more->setFixedHeight(extra);
            sheet->addContent(more, {});
        }
        sheet->addConfirmFooter(cancel, confirm);
        outer.show();
        sheet->show();
        QCoreApplication::processEvents();
    }
    // What the frame shows of the host, in the sheet's coordinates.
    QRect seen() const { return QRect(sheet->mapFrom(outer.viewport(), QPoint()), outer.viewport()->size()); }
    QRect inSheet(QWidget* widget) const { return QRect(widget->mapTo(sheet, QPoint()), widget->size()); }
};

} // namespace

// The card fits the part of the host that can be seen: a list gives up rows (never below the
// least height), what still does not fit scrolls between title and buttons, the card narrows to
// the room, and it all comes back when there is room again.
TEST(ModuleSheet, TheTitleAndTheButtonsStayInViewAsTheRoomChanges) {
    struct Case {
        const char* name;
        QSize host;
        QSize seen;
        int cardWidth;
        int extra;
        int listHeight; // what the list is given; -1: between the least and its own height
    };
    const std::vector<Case> cases{
        {"room for all", {900, 800}, {900, 800}, 560, 0, 290},
        {"a short window", {900, 520}, {900, 520}, 560, 0, -1},
        {"a window too short for the list's least", {900, 340}, {900, 340}, 560, 0, ModuleSheet::leastListHeight},
        {"more than a list below the title", {900, 560}, {900, 560}, 560, 400, ModuleSheet::leastListHeight},
        {"a host taller than the frame shows", {900, 700}, {900, 470}, 560, 0, -1},
        {"a card wider than the room", {700, 800}, {700, 800}, 906, 0, 290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListSheet f(c.host, c.seen, c.cardWidth, 900, 290, c.extra);
        const QRect seen = f.seen();
        const QRect card = f.sheet->cardGeometry();
        EXPECT_TRUE(seen.contains(card)) << card.y() << " " << card.height() << " in " << seen.height();
        EXPECT_LE(card.width(), std::min(c.cardWidth, seen.width() - 2 * ModuleSheet::outerMargin));
        for (QWidget* part : std::vector<QWidget*>{f.cancel, f.confirm, f.sheet->findChild<SheetHeader*>()}) {
            EXPECT_TRUE(card.contains(f.inSheet(part))) << part->metaObject()->className();
            EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << part->metaObject()->className();
        }
        if (c.listHeight >= 0) {
            EXPECT_EQ(f.list->height(), c.listHeight);
        } else {
            EXPECT_GT(f.list->height(), ModuleSheet::leastListHeight);
            EXPECT_LT(f.list->height(), 290);
        }
        // Scrolled to the foot of the frame, the card follows.
        f.outer.verticalScrollBar()->setValue(f.outer.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.seen().contains(f.sheet->cardGeometry()));
        // Room again: the list shows all it was given.
        f.host->resize(1000, 1400);
        f.outer.resize(1000, 1400);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.list->height(), 290);
        EXPECT_EQ(f.sheet->cardGeometry().width(), c.cardWidth);
    }
}

TEST(ModuleSheet, GlowsOfTheCardsControlsArePaintedWhereTheyHaveRoom) {
    SheetFixture f;
    // The buttons' row is exactly as tall as the buttons, so the glow of the primary button is
    // painted by the nearest ancestor that holds it instead of being cut off at the row.
    auto* halo = f.confirm->findChild<Halo*>();
    ASSERT_NE(halo, nullptr);
    EXPECT_NE(halo->host(), f.confirm->parentWidget());
    EXPECT_TRUE(halo->host() == f.sheet || halo->host() == f.sheet->card());
}

TEST(ModuleSheet, OnlyTheBackdropDismissesAndOnlyWhenAskedTo) {
    SheetFixture f;
    const QPoint backdrop(5, 5);
    click(f.sheet, backdrop); // no onDismiss: nothing happens, and nothing behind is clicked
    EXPECT_EQ(f.behindClicks, 0);
    EXPECT_TRUE(f.sheet->isVisible());

    f.sheet->setOnDismiss([&] { ++f.dismissed; });
    click(f.sheet, f.sheet->cardGeometry().topLeft() + QPoint(8, 8)); // inside the card
    EXPECT_EQ(f.dismissed, 0);
    click(f.sheet, backdrop);
    EXPECT_EQ(f.dismissed, 1);
    EXPECT_EQ(f.behindClicks, 0);
}

TEST(ModuleSheet, ReturnConfirmsAndEscapeCancels) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    SheetFixture f;
    f.sheet->setDefaultButton(f.confirm);
    f.sheet->setCancelButton(f.cancel);
    f.sheet->setOnDismiss([&] { ++f.dismissed; });

    pressKey(f.sheet, Qt::Key_Return);
    pressKey(f.sheet, Qt::Key_Enter);
    EXPECT_EQ(f.confirmed, 2);
    pressKey(f.sheet, Qt::Key_Escape);
    EXPECT_EQ(f.cancelled, 1);
    EXPECT_EQ(f.dismissed, 0); // the cancel button answers Escape, not the backdrop action

    // Keys typed in a field inside the card reach the sheet too.
    auto* field = new SearchField(QStringLiteral("detail.search"));
    f.sheet->addContent(field);
    pressKey(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.confirmed, 3);

    // A busy default button does not run.
    f.confirm->setBusy(true);
    pressKey(f.sheet, Qt::Key_Return);
    EXPECT_EQ(f.confirmed, 3);

    // Without a cancel button Escape runs the dismiss action.
    f.sheet->setCancelButton(nullptr);
    scheduler.advance(1);
    pressKey(f.sheet, Qt::Key_Escape);
    EXPECT_EQ(f.dismissed, 1);
}

// A clean or a removal starts only from its own focused button: Space and Return on the sheet
// show where it is (the focus moves there) and start nothing; closing gives the focus back.
TEST(ModuleSheet, AnActionStartsOnlyFromItsOwnFocusedButton) {
    SheetFixture f;
    f.behind->setFocusPolicy(Qt::StrongFocus);
    f.sheet->hide();
    QApplication::setActiveWindow(&f.host);
    f.behind->setFocus();
    f.sheet->setActionButton(f.confirm);
    f.sheet->setCancelButton(f.cancel);
    f.sheet->show();
    ASSERT_EQ(QApplication::focusWidget(), f.sheet);

    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        f.sheet->setFocus();
        pressKey(f.sheet, key);
        EXPECT_EQ(f.confirmed, 0) << key;
        EXPECT_EQ(QApplication::focusWidget(), f.confirm) << key;
    }
    pressKey(f.confirm, Qt::Key_Return);
    EXPECT_EQ(f.confirmed, 1);

    pressKey(f.confirm, Qt::Key_Escape);
    EXPECT_EQ(f.cancelled, 1);
    f.sheet->hide();
    EXPECT_EQ(QApplication::focusWidget(), f.behind);
}

// A sheet whose Return only closes it opens with that button focused, its ring shown at once to a
// keyboard user; so does a confirmation asked for by a key, on its action, where a repeat of that
// key before the sheet could be seen does nothing. Asked for by a click, a confirmation opens with
// the focus on itself.
TEST(ModuleSheet, AResultOpensWithItsDoneFocused) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    KeyCountingHost host;
    host.resize(700, 500);
    host.show();
    QApplication::setActiveWindow(&host);
    pressKey(&host, Qt::Key_Return); // the key that asked for the sheet
    auto* result = new ModuleSheet(&host, 400);
    result->addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title")));
    int done = 0;
    GlowButton* button = result->addDoneFooter([&] { ++done; });
    result->show();
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(paint::focusVisible());
    scheduler.advance(1);
    pressKey(button, Qt::Key_Return);
    EXPECT_EQ(done, 1);
    delete result;

    SheetFixture f;
    QApplication::setActiveWindow(&f.host);
    f.sheet->hide();
    f.sheet->setActionButton(f.confirm);
    f.sheet->setCancelButton(f.cancel);
    pressKey(&f.host, Qt::Key_Return); // the key that asked for the sheet
    f.sheet->show();
    EXPECT_EQ(QApplication::focusWidget(), f.confirm);
    EXPECT_TRUE(paint::focusVisible());
    pressKey(f.confirm, Qt::Key_Return); // pressed again before the sheet could be seen
    EXPECT_EQ(f.confirmed, 0);
    scheduler.advance(1);
    pressKey(f.confirm, Qt::Key_Return);
    EXPECT_EQ(f.confirmed, 1);

    f.sheet->hide();
    click(&f.host, QPoint(5, 600)); // the click that asked for it
    f.sheet->show();
    EXPECT_EQ(QApplication::focusWidget(), f.sheet);
}

// A result opens by itself when work ends. A key pressed in that moment was meant for what had
// the focus (the rail, a list): it does not close the result before it could be seen. Once seen,
// Return, Space and Escape each close it as Done does, whether Done or the sheet has the focus.
TEST(ModuleSheet, AResultIsNotClosedByAKeyArrivingAsItOpensAndEscapeClosesItAsDoneDoes) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    KeyCountingHost host;
    host.resize(700, 500);
    host.show();
    QApplication::setActiveWindow(&host);
    for (Qt::Key pressed : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
        for (bool onSheet : {false, true}) {
            auto* result = new ModuleSheet(&host, 400);
            result->addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title")));
            int done = 0;
            GlowButton* button = result->addDoneFooter([&] { ++done; });
            result->show();
            // Space on the sheet itself only presses a focused button.
            const Qt::Key key = onSheet && pressed == Qt::Key_Space ? Qt::Key_Return : pressed;
            QWidget* target = onSheet ? static_cast<QWidget*>(result) : button;
            target->setFocus();
            pressKey(target, key);
            EXPECT_EQ(done, 0) << "key " << key << " as the result opens, on the " << (onSheet ? "sheet" : "button");
            scheduler.advance(0.6);
            pressKey(target, key);
            EXPECT_EQ(done, 1) << "key " << key << " once the result is seen, on the " << (onSheet ? "sheet" : "button");
            delete result;
        }
    }
    EXPECT_EQ(host.keys, 0);
}

// The key that closes a sheet does nothing more for half a second, as its repeat would land
// behind the sheet: a second Escape does not go back once more (close the detail under it, go up
// a folder), a second Return or Space does not press the stop the focus went back to. A key the
// window system stamps counts from when it was pressed, so one pressed in time but handled late
// (a busy machine) does nothing either; one pressed later reaches the stop.
TEST(ModuleSheet, TheKeyThatClosedASheetDoesNothingMoreForAMoment) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    // A key pressed and released on the focused widget; a stamp of 0 is a key without one.
    auto type = [](int key, quint64 stamp) {
        for (QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(kind, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
            event.setTimestamp(stamp == 0 ? 0 : stamp + (kind == QEvent::KeyRelease ? 60 : 0));
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        }
    };
    struct Second {
        double handledAfter; // seconds on the clock
        quint64 pressedAfter; // milliseconds on the key's stamp; 0 for a key without one
        bool reaches;
    };
    const std::vector<Second> seconds{{0.3, 0, false}, {0.6, 0, true}, {2, 300, false}, {2, 900, true}};
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
        for (const Second& second : seconds) {
            SheetFixture f;
            f.behind->setFocusPolicy(Qt::StrongFocus);
            f.sheet->setActionButton(f.confirm);
            f.sheet->setCancelButton(f.cancel);
            f.sheet->setOpener(f.behind);
            QObject::connect(f.cancel, &QAbstractButton::clicked, f.sheet, &QWidget::hide);
            QApplication::setActiveWindow(&f.host);
            f.cancel->setFocus(Qt::TabFocusReason);
            type(key, 10'000);
            ASSERT_FALSE(f.sheet->isVisible()) << "key " << key << " left the sheet open";
            ASSERT_EQ(QApplication::focusWidget(), f.behind);
            scheduler.advance(second.handledAfter);
            type(key, second.pressedAfter == 0 ? 0 : 10'000 + second.pressedAfter);
            const int reached = key == Qt::Key_Escape ? f.host.keys : f.behindClicks;
            EXPECT_EQ(reached, second.reaches ? 1 : 0)
                << "key " << key << " again, handled after " << second.handledAfter << " s, pressed after "
                << second.pressedAfter << " ms";
        }
        // A sheet that closes by itself a while after the last key (work ended) quiets nothing:
        // the next press is the user's own.
        SheetFixture f;
        f.behind->setFocusPolicy(Qt::StrongFocus);
        f.sheet->setOpener(f.behind);
        QApplication::setActiveWindow(&f.host);
        f.cancel->setFocus(Qt::TabFocusReason);
        type(key, 0);
        scheduler.advance(2);
        f.sheet->hide();
        ASSERT_EQ(QApplication::focusWidget(), f.behind);
        type(key, 0);
        EXPECT_EQ(key == Qt::Key_Escape ? f.host.keys : f.behindClicks, 1) << "key " << key << " after a close by itself";
    }
}

// The arrows end at the first and the last stop of a sheet: Down then Up in a confirmation stays
// on Cancel and never wraps round onto the action, where Space would run it; Tab still goes round.
TEST(ModuleSheet, ArrowsStopAtTheEndsOfTheSheetsStops) {
    SheetFixture f;
    f.sheet->setActionButton(f.confirm);
    f.sheet->setCancelButton(f.cancel);
    QApplication::setActiveWindow(&f.host);
    f.sheet->setFocus(Qt::OtherFocusReason);
    const std::vector<std::pair<Qt::Key, QWidget*>> moves{
        {Qt::Key_Down, f.cancel},   {Qt::Key_Up, f.cancel},     {Qt::Key_Left, f.cancel}, {Qt::Key_Right, f.confirm},
        {Qt::Key_Right, f.confirm}, {Qt::Key_Down, f.confirm},  {Qt::Key_Up, f.cancel},   {Qt::Key_Up, f.cancel},
        {Qt::Key_Tab, f.confirm},   {Qt::Key_Tab, f.cancel},    {Qt::Key_Backtab, f.confirm}};
    for (std::size_t i = 0; i < moves.size(); ++i) {
        pressKey(QApplication::focusWidget(), moves[i].first);
        EXPECT_EQ(QApplication::focusWidget(), moves[i].second) << "move " << i;
    }
    f.cancel->setFocus(Qt::TabFocusReason);
    pressKey(f.cancel, Qt::Key_Up);
    pressKey(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(f.confirmed, 0);
    EXPECT_EQ(f.cancelled, 1);
}

// While a sheet is open no key reaches what lies behind it: the arrows and the page keys, from the
// sheet or from either button, stay among the sheet's own stops; Escape still cancels after them;
// a key meant for a control behind (the focus left there) reaches the sheet instead.
TEST(ModuleSheet, NoKeyReachesWhatLiesBehind) {
    SheetFixture f;
    f.behind->setFocusPolicy(Qt::StrongFocus);
    f.sheet->setActionButton(f.confirm);
    f.sheet->setCancelButton(f.cancel);
    QApplication::setActiveWindow(&f.host);
    auto inSheet = [&](const QWidget* widget) { return widget && (widget == f.sheet || f.sheet->isAncestorOf(widget)); };

    for (QWidget* start : std::vector<QWidget*>{f.sheet, f.cancel, f.confirm}) {
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                            Qt::Key_Home, Qt::Key_End}) {
            start->setFocus(Qt::TabFocusReason);
            pressKey(start, key);
            QWidget* now = QApplication::focusWidget();
            EXPECT_TRUE(inSheet(now)) << "key " << key << " from " << start->metaObject()->className() << " moved to "
                                      << (now ? now->metaObject()->className() : "nothing");
        }
    }
    EXPECT_EQ(f.host.keys, 0);
    EXPECT_EQ(f.behindClicks + f.confirmed + f.cancelled, 0);

    // The arrows go round the buttons.
    f.cancel->setFocus(Qt::TabFocusReason);
    for (auto [key, to] : std::vector<std::pair<Qt::Key, QWidget*>>{
             {Qt::Key_Right, f.confirm}, {Qt::Key_Left, f.cancel}, {Qt::Key_Down, f.confirm}, {Qt::Key_Up, f.cancel}}) {
        pressKey(QApplication::focusWidget(), key);
        EXPECT_EQ(QApplication::focusWidget(), to) << "key " << key;
    }
    pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(f.cancelled, 1);

    // The focus left behind the sheet: Return there presses nothing behind, Escape cancels.
    f.behind->setFocus(Qt::OtherFocusReason);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Down}) pressKey(f.behind, key);
    EXPECT_EQ(f.behindClicks, 0);
    EXPECT_EQ(f.confirmed, 0);
    pressKey(f.behind, Qt::Key_Escape);
    EXPECT_EQ(f.cancelled, 2);
    EXPECT_EQ(f.host.keys, 0);
}

// A body that runs past its room is a stop that draws its ring and scrolls by the arrows, the page
// keys, Home and End; so is a list inside it. A body that fits is no stop.
TEST(ModuleSheet, ABodyThatRunsPastItsRoomScrollsByKeys) {
    ListSheet f({900, 560}, {900, 560}, 560, 900, 290, 400);
    QApplication::setActiveWindow(f.outer.window());
    QScrollArea* body = nullptr;
    for (auto* area : f.sheet->card()->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) body = area;
    ASSERT_TRUE(body);
    ASSERT_GT(body->verticalScrollBar()->maximum(), 0) << "the case wants a body that runs past";

    // Tab from the sheet meets the body.
    f.sheet->setFocus(Qt::OtherFocusReason);
    bool met = false;
    for (int step = 0; step < 6 && !met; ++step) {
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        met = QApplication::focusWidget() == body;
    }
    ASSERT_TRUE(met) << "Tab never stops on the body";
    const QImage focused = body->grab().toImage();
    f.cancel->setFocus(Qt::TabFocusReason);
    EXPECT_NE(body->grab().toImage(), focused) << "the body draws no ring";

    for (QScrollArea* area : {body, f.list}) {
        SCOPED_TRACE(area == body ? "the body" : "the list");
        QScrollBar* bar = area->verticalScrollBar();
        area->setFocus(Qt::TabFocusReason);
        bar->setValue(0);
        pressKey(area, Qt::Key_Down);
        EXPECT_GT(bar->value(), 0);
        pressKey(area, Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        pressKey(area, Qt::Key_PageUp);
        EXPECT_LT(bar->value(), bar->maximum());
        pressKey(area, Qt::Key_Home);
        EXPECT_EQ(bar->value(), 0);
        pressKey(area, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(QApplication::focusWidget(), area);
    }

    ListSheet roomy({900, 800}, {900, 800}, 560, 100, 290);
    for (auto* area : roomy.sheet->card()->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    }
}

// A widget in the part that scrolls comes into view when it takes the focus, by Tab or because
// the module gives it the focus as its page opens.
TEST(ModuleSheet, AFocusedWidgetInTheBodyIsBroughtIntoView) {
    KeyCountingHost host;
    host.resize(900, 460);
    auto* sheet = new ModuleSheet(&host, 460);
    sheet->addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title"),
                                      QStringLiteral("confirm.message")));
    auto* tall = new QWidget;
    tall->setFixedHeight(600);
    sheet->addContent(tall, {});
    // As wide as the card's inside, as the modules' fields are.
    auto* field = new QLineEdit;
    field->setFixedSize(460 - 2 * ModuleSheet::padding, 40);
    sheet->addContent(field, {});
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* confirm = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    sheet->addConfirmFooter(cancel, confirm);
    host.show();
    sheet->show();
    QApplication::setActiveWindow(&host);
    QCoreApplication::processEvents();
    auto whole = [&] { return field->visibleRegion().boundingRect() == field->rect(); };
    ASSERT_FALSE(whole()) << "the case wants the field below what the body shows";

    // Given the focus as the page opens.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(whole());
    // The keys a field leaves alone do not scroll the body away from it.
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Home}) {
        pressKey(field, key);
        EXPECT_TRUE(whole()) << "key " << key;
        field->setFocus(Qt::OtherFocusReason);
    }

    // Reached by Shift+Tab from the buttons, after the body was scrolled back up.
    for (auto* area : sheet->card()->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) {
        area->verticalScrollBar()->setValue(0);
    }
    ASSERT_FALSE(whole());
    cancel->setFocus(Qt::TabFocusReason);
    pressKey(cancel, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(whole());
}

TEST(SheetLayer, ASheetComesInLiveAndGoesAsAPictureThatTakesNoClicks) {
    QWidget host;
    host.resize(600, 400);
    int behindClicks = 0;
    auto* behind = new QuietButton(QStringLiteral("button.scan"), {}, 32, &host);
    behind->setGeometry(10, 10, 100, 32);
    QObject::connect(behind, &QAbstractButton::clicked, [&] { ++behindClicks; });
    host.show();
    int dismissed = 0;
    auto make = [&] {
        auto* sheet = new ModuleSheet(&host, 300);
        sheet->addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title")));
        sheet->setOnDismiss([&] { ++dismissed; });
        return sheet;
    };
    const QPoint corner(590, 390);
    auto lightness = [&] { return host.grab().toImage().pixelColor(corner).lightness(); };
    const int bare = lightness();

    for (const LayerTransition transition : {LayerTransition::sheet(false), LayerTransition::sheet(true)}) {
        QPointer<ModuleSheet> sheet;
        syncLayer(sheet, true, make, transition);
        ASSERT_TRUE(sheet && sheet->isVisible());
        EXPECT_EQ(lightness(), bare); // it starts from nothing
        click(&host, corner);         // and takes clicks from the start
        EXPECT_EQ(dismissed, 1);
        finishLayerTransitions(&host);
        EXPECT_EQ(sheet->graphicsEffect(), nullptr); // at rest it draws directly
        const int dimmed = lightness();
        EXPECT_LT(dimmed, bare);

        syncLayer(sheet, false, make, transition);
        EXPECT_EQ(sheet, nullptr);
        EXPECT_EQ(lightness(), dimmed); // its picture stays while it fades
        click(&host, QPoint(20, 20));   // the picture takes no clicks
        EXPECT_EQ(behindClicks, 1);
        finishLayerTransitions(&host);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(lightness(), bare);
        dismissed = 0;
        behindClicks = 0;
    }

    // Without a transition it comes and goes at once.
    QPointer<ModuleSheet> sheet;
    syncLayer(sheet, true, make);
    EXPECT_LT(lightness(), bare);
    syncLayer(sheet, false, make);
    EXPECT_EQ(lightness(), bare);
}

TEST(SheetHeader, MessageIsOptionalAndWrapsRatherThanTruncates) {
    SheetHeader bare(QStringLiteral("tornado"), QStringLiteral("confirm.title"));
    SheetHeader withMessage(QStringLiteral("tornado"), QStringLiteral("confirm.title"),
                            QStringLiteral("confirm.message"));
    EXPECT_LT(bare.heightForWidth(400), withMessage.heightForWidth(400));
    // Narrower means more lines, so taller.
    EXPECT_GT(withMessage.heightForWidth(150), withMessage.heightForWidth(400));
}

TEST(SheetParts, FreedLineAndCaptionKeepTheirShape) {
    FreedLine line(QStringLiteral("summary.title"),
                   QStringLiteral("A very long value that cannot possibly fit in the row 12.35 GB"));
    line.resize(200, 74);
    EXPECT_EQ(line.height(), 74);
    EXPECT_EQ(line.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    Caption caption(QStringLiteral("summary.title"), Qt::cyan);
    EXPECT_EQ(caption.titleKey(), QStringLiteral("summary.title"));
    EXPECT_EQ(caption.shownText(), QStringLiteral("SPACE FREED"));
}

// What moves around a result (a swirl behind the sheet, a button's light) repaints the line
// beneath it: its look, shadows and all, is drawn anew only when its value or size changes.
TEST(SheetParts, AFreedLineDrawsItsLookAgainOnlyWhenItChanges) {
    FreedLine line(QStringLiteral("summary.title"), QStringLiteral("3.46 GB"));
    line.resize(360, FreedLine::fixedHeight);
    auto picture = [&](const QRegion& part = {}) {
        QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        line.render(&image, part.boundingRect().topLeft(), part);
        return image;
    };
    const QImage first = picture();
    EXPECT_EQ(picture(), first);
    const QRegion corner(0, 0, 60, 40);
    EXPECT_EQ(picture(corner).copy(corner.boundingRect()), first.copy(corner.boundingRect()));
    EXPECT_EQ(line.lookPaints(), 1);
    line.setValue(QStringLiteral("4.20 GB"));
    EXPECT_NE(picture(), first);
    EXPECT_EQ(line.lookPaints(), 2);
    line.resize(300, FreedLine::fixedHeight);
    picture();
    EXPECT_EQ(line.lookPaints(), 3);
}
