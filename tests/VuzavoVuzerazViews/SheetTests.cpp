#include "QtApp.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::testing::click;
using vuzavo::testing::pressKey;

namespace {

struct SheetFixture {
    QWidget host;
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
