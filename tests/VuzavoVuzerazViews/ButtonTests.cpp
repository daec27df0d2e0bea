#include "QtApp.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/Elision.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QThread>

#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::testing::click;
using vuzavo::testing::hover;
using vuzavo::testing::pressKey;

namespace {
QPoint centre(QWidget* w) { return w->rect().center(); }
} // namespace

TEST(GlowButton, IsFiftyHighTakesTheOfferedWidthAndClicksOnlyWhenActionable) {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* button = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    layout->addWidget(button);
    host.resize(600, 120);
    host.show();
    EXPECT_EQ(button->height(), 50);
    EXPECT_GT(button->width(), 500);

    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    struct Case {
        bool busy;
        bool enabled;
        int expectedClicks;
    };
    for (const Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 0}, Case{true, false, 0}}) {
        clicks = 0;
        button->setBusy(c.busy);
        button->setActionEnabled(c.enabled);
        click(button, centre(button));
        EXPECT_EQ(clicks, c.expectedClicks) << "busy " << c.busy << " enabled " << c.enabled;
        // Busy, it stays a stop that keeps the focus; its keys press nothing.
        EXPECT_EQ(button->isEnabled(), c.expectedClicks == 1 || c.busy);
        clicks = 0;
        for (int key : {Qt::Key_Return, Qt::Key_Space}) pressKey(button, key);
        EXPECT_EQ(clicks, 2 * c.expectedClicks) << "keys, busy " << c.busy << " enabled " << c.enabled;
    }
}

TEST(GlowButton, BusyLooksDisabledAndOnlyTheGlowRadiusFollowsHover) {
    GlowButton busy(QStringLiteral("button.scanning"), QStringLiteral("dot.radiowaves.left.and.right"));
    busy.setBusy(true);
    GlowButton disabled(QStringLiteral("button.scanning"), QStringLiteral("dot.radiowaves.left.and.right"));
    disabled.setActionEnabled(false);
    EXPECT_EQ(busy.targetLook(), disabled.targetLook());
    EXPECT_DOUBLE_EQ(busy.targetLook().contentOpacity, 0.7);
    EXPECT_DOUBLE_EQ(busy.targetLook().gradientOpacity, 0.22);

    hover(&busy, true);
    EXPECT_TRUE(busy.isHovering());
    const auto look = busy.targetLook();
    EXPECT_DOUBLE_EQ(look.scale, 1.0);
    EXPECT_DOUBLE_EQ(look.lift, 0.0);
    EXPECT_DOUBLE_EQ(look.glowRadius, 22.0);
    EXPECT_DOUBLE_EQ(look.glowOpacity, 0.25);

    GlowButton live(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    EXPECT_DOUBLE_EQ(live.targetLook().glowRadius, 15.0);
    hover(&live, true);
    EXPECT_DOUBLE_EQ(live.targetLook().scale, 1.02);
    EXPECT_DOUBLE_EQ(live.targetLook().lift, 2.0);
    EXPECT_DOUBLE_EQ(live.targetLook().glowOpacity, 0.85);
    EXPECT_DOUBLE_EQ(live.targetLook().gradientOpacity, 1.0);
    hover(&live, false);
    EXPECT_DOUBLE_EQ(live.targetLook().gradientOpacity, 0.88);
}

// A button as wide as its row (a sheet's Done) lifts under the pointer without growing past the
// row, which would cut its rounded ends off; one with room beside it grows as usual.
TEST(GlowButton, AHoveredButtonGrowsOnlyAsFarAsItsRowHasRoom) {
    QWidget window;
    window.resize(400, 120);
    auto* row = new QWidget(&window);
    row->setGeometry(26, 30, 348, 60);
    auto* full = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"), row);
    full->setGeometry(0, 5, 348, GlowButton::fixedHeight);
    auto* roomy = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"), &window);
    roomy->setGeometry(100, 0, 200, GlowButton::fixedHeight);
    for (GlowButton* button : {full, roomy}) hover(button, true);
    EXPECT_DOUBLE_EQ(full->targetLook().scale, 1.0);
    EXPECT_DOUBLE_EQ(full->targetLook().lift, 2.0);
    EXPECT_DOUBLE_EQ(roomy->targetLook().scale, 1.02);
    // Two points each side: as far as that.
    row->setGeometry(24, 30, 352, 60);
    full->move(2, 5);
    EXPECT_NEAR(full->targetLook().scale, 1 + 4.0 / 348, 1e-9);
}

TEST(GlowButton, BorderLightTurnsWhileShownWhateverTheStateOnTheWindowsIdleFrames) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    GlowButton button(QStringLiteral("button.scan"), QStringLiteral("scope"));
    EXPECT_FALSE(button.isSpinning());
    button.setBusy(true);
    button.resize(300, 50);
    button.show();
    button.activateWindow(); // idle frames run only in the active window
    // The window's exposure settles through queued events.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(button.isSpinning());
    // A quarter of a turn in a quarter of its time, on the window's frames at the calm rate.
    scheduler.advance(GlowButton::turnSeconds / 4);
    EXPECT_NEAR(button.borderAngle(), 90, 1e-6);
    FrameDriver& driver = FrameDriver::of(&button);
    if (driver.windowShowing() && button.isActiveWindow()) {
        EXPECT_TRUE(driver.isRunning());
        EXPECT_EQ(driver.interval(), FrameDriver::calmInterval);
    }
    // A turn repaints the ring along the border, not the still body inside it; also with the
    // focus, whose ring stays still (a sheet's Done button has it for as long as the sheet shows).
    struct PaintedRegion : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    button.installEventFilter(&painted);
    for (const bool focused : {false, true}) {
        if (focused) {
            // Enabled to take the focus; the pointer of a test platform may sit over it.
            button.setBusy(false);
            button.setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(button.hasFocus());
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&button, &leave);
        }
        // Whole repaints that showing, activation, the focus and the busy fade (eased in real
        // time) ask for can still come; wait until the body has gone unpainted for longer than
        // the fade lasts.
        QElapsedTimer quiet, limit;
        quiet.start();
        limit.start();
        while (quiet.elapsed() < 500 && limit.elapsed() < 10000) {
            painted.region = {};
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
            if (painted.region.contains(QPoint(150, 25))) quiet.restart();
        }
        painted.region = {};
        driver.runFrame();
        QCoreApplication::processEvents();
        if (!painted.region.isEmpty()) {
            EXPECT_TRUE(painted.region.contains(QPoint(150, 1))) << focused;
            EXPECT_TRUE(painted.region.contains(QPoint(3, 25))) << focused;
            EXPECT_FALSE(painted.region.contains(QPoint(150, 25))) << focused;
        }
    }
    EXPECT_EQ(button.graphicsEffect(), nullptr); // the lift's effect exists only while it lifts
    button.removeEventFilter(&painted);
    // Not enabled, it is dimmed, its light too, and the light turns on.
    const double litOpacity = button.targetLook().lightOpacity;
    button.setActionEnabled(false);
    EXPECT_LT(button.targetLook().lightOpacity, litOpacity);
    EXPECT_TRUE(button.isSpinning());
    button.hide();
    EXPECT_FALSE(button.isSpinning());
    EXPECT_FALSE(driver.isRunning());
}

TEST(QuietButton, HeightAboveFortySelectsTheWideForm) {
    struct Case {
        double height;
        bool wide;
        double icon;
        double title;
    };
    for (const Case c : {Case{32, false, 11, 12}, Case{40, false, 11, 12}, Case{44, true, 13, 14}}) {
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* button = new QuietButton(QStringLiteral("confirm.cancel"), QStringLiteral("chevron.left"), c.height);
        layout->addWidget(button);
        host.resize(600, 100);
        host.show();
        EXPECT_EQ(button->isWide(), c.wide) << c.height;
        EXPECT_EQ(button->height(), int(c.height));
        EXPECT_EQ(button->iconFontSize(), c.icon);
        EXPECT_EQ(button->titleFontSize(), c.title);
        if (c.wide) {
            EXPECT_GT(button->width(), 500);
        } else {
            EXPECT_EQ(button->width(), button->sizeHint().width());
        }
    }
    // Without a symbol there is neither icon nor gap.
    QuietButton plain(QStringLiteral("confirm.cancel"), {}, 32);
    QuietButton withIcon(QStringLiteral("confirm.cancel"), QStringLiteral("chevron.left"), 32);
    EXPECT_LT(plain.sizeHint().width(), withIcon.sizeHint().width() - 12);
}

TEST(QuietButton, DisabledIgnoresClicksButStillTracksHover) {
    QuietButton button(QStringLiteral("confirm.cancel"), {}, 32);
    button.resize(button.sizeHint());
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    click(&button, centre(&button));
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    click(&button, centre(&button));
    EXPECT_EQ(clicks, 1);
    hover(&button, true);
    EXPECT_TRUE(button.isHovering());
}

TEST(Chip, ClickRunsTheActionWithoutChangingTheSelection) {
    Chip chip(QStringLiteral("All"), QStringLiteral("sparkles"));
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.sizeHint().height(), 26);
    int clicks = 0;
    QObject::connect(&chip, &QAbstractButton::clicked, [&] { ++clicks; });
    click(&chip, centre(&chip));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(chip.isSelected());

    // Unselected chips brighten on hover; a selected one does not change.
    EXPECT_DOUBLE_EQ(chip.contentOpacity(), 0.62);
    hover(&chip, true);
    EXPECT_DOUBLE_EQ(chip.contentOpacity(), 0.85);
    chip.setSelected(true);
    EXPECT_DOUBLE_EQ(chip.contentOpacity(), 1.0);
    hover(&chip, false);
    EXPECT_DOUBLE_EQ(chip.contentOpacity(), 1.0);
}

TEST(Badge, KeepsItsIdealSizeInANarrowContainerAndTakesNoClicks) {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* badge = new Badge(QStringLiteral("A rather long badge label"), Qt::cyan, QStringLiteral("lock.fill"));
    layout->addWidget(badge);
    host.resize(30, 40);
    host.show();
    EXPECT_EQ(badge->size(), badge->sizeHint());
    EXPECT_EQ(badge->height(), 16);
    EXPECT_GT(badge->width(), 30);
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(SearchField, ClearButtonComesWithTextAndEmptiesIt) {
    SearchField field(QStringLiteral("detail.search"));
    field.resize(300, 32);
    field.show();
    EXPECT_EQ(field.height(), 32);
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("Search items"));
    QStringList seen;
    QObject::connect(&field, &SearchField::textChanged, [&](const QString& t) { seen << t; });
    EXPECT_FALSE(field.isClearVisible());

    field.lineEdit()->insert(QStringLiteral(" "));
    EXPECT_TRUE(field.isClearVisible()); // a space is text too
    field.lineEdit()->insert(QStringLiteral("x"));
    field.clearButton()->click();
    EXPECT_EQ(field.text(), QString());
    EXPECT_FALSE(field.isClearVisible());
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" "), QStringLiteral(" x"), QString()}));
    EXPECT_EQ(field.clearButton()->accessibleName(), QStringLiteral("Cancel"));
}

// Focus rings show once the keyboard is used, as a browser's focus-visible: a control that takes
// the focus as its window opens draws none; the first key draws it, a mouse press hides it again.
TEST(FocusRing, ShowsOnlyOnceTheKeyboardIsUsed) {
    paint::forgetKeyboardUse();
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: black"));
    auto* layout = new QHBoxLayout(&window);
    auto* button = new QuietButton(QStringLiteral("button.scan"));
    layout->addWidget(button);
    window.show();
    button->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage opened = button->grab().toImage();
    EXPECT_FALSE(paint::focusVisible());

    vuzavo::testing::pressKey(&window, Qt::Key_Shift);
    EXPECT_TRUE(paint::focusVisible());
    const QImage keyed = button->grab().toImage();
    EXPECT_NE(opened, keyed) << "the ring is drawn after a key";

    click(&window, QPoint(1, 1));
    EXPECT_FALSE(paint::focusVisible());
    EXPECT_EQ(button->grab().toImage(), opened);
}

// A kept picture tells a review what its text had to cut each time it is drawn, also when it was
// painted before the review began and is now only copied from the cache.
TEST(TextCuts, KeptPicturesReportTheirCutsOnEveryDrawing) {
    const QString title = QStringLiteral("A title far too long for the little room it is given here");
    struct Kept : QWidget {
        QString title;
        paint::WidgetPicture picture;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            picture.draw(p, *this, [&](QPainter& q) {
                const paint::FittedText fitted = paint::fit(title, paint::font(13, QFont::Bold), width(), 0.8);
                q.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
            });
        }
    };
    Kept kept;
    kept.title = title;
    kept.resize(120, 30);
    GlowButton button(QStringLiteral("button.scan"), QStringLiteral("scope"));
    button.setText(title);
    button.resize(160, GlowButton::fixedHeight);
    for (QWidget* widget : {static_cast<QWidget*>(&kept), static_cast<QWidget*>(&button)}) {
        (void)widget->grab(); // painted and kept before anything records
        paint::TextCutRecorder cuts;
        for (int drawing = 1; drawing <= 2; ++drawing) {
            (void)widget->grab();
            ASSERT_EQ(cuts.cuts().size(), std::size_t(drawing)) << widget->metaObject()->className();
            EXPECT_EQ(cuts.cuts().back().text, title);
        }
    }
}

// A figure with a shadow kept by its key is drawn again only when its key, size, place within a
// pixel, pixel ratio, colour or radius change, and looks as the figure drawn afresh does.
TEST(Paint, AKeyedShadowDrawsItsFigureAgainOnlyWhenWhatItIsMadeFromChanges) {
    paint::releaseKeptPictures(); // what an earlier test drew stays kept for the process
    const QString figure = QStringLiteral("keyed shadow 5.3 MB");
    const QRectF at(10, 12, 90, 30);
    const QColor cyan = paint::colour(Theme::cyan, 0.8);
    struct Case {
        const char* what;
        QString text;
        QRectF bounds;
        QColor colour;
        double radius;
        double ratio;
        bool drawn;
    };
    const Case cases[] = {
        {"first", figure, at, cyan, 8, 1, true},
        {"again", figure, at, cyan, 8, 1, false},
        {"moved by whole points", figure, at.translated(20, 7), cyan, 8, 1, false},
        {"moved by half a point", figure, at.translated(0.5, 0), cyan, 8, 1, true},
        {"wider", figure, at.adjusted(0, 0, 12, 0), cyan, 8, 1, true},
        {"another text", QStringLiteral("keyed shadow 6 MB"), at, cyan, 8, 1, true},
        {"another colour", figure, at, paint::colour(Theme::magenta, 0.8), 8, 1, true},
        {"another radius", figure, at, cyan, 12, 1, true},
        {"twice the pixels", figure, at, cyan, 8, 2, true},
        {"twice the pixels again", figure, at, cyan, 8, 2, false},
    };
    for (const Case& c : cases) {
        auto canvas = [&] {
            QImage image(QSize(160, 80) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(10, 12, 30));
            return image;
        };
        int drawn = 0;
        auto draw = [&](QPainter& q) {
            ++drawn;
            q.setFont(paint::font(14, QFont::Light));
            q.setPen(Qt::white);
            q.drawText(c.bounds, Qt::AlignCenter, c.text);
        };
        QImage kept = canvas(), fresh = canvas();
        {
            QPainter p(&kept);
            p.setRenderHint(QPainter::Antialiasing);
            paint::withShadow(p, c.bounds, c.colour, c.radius, {}, c.text, draw);
        }
        EXPECT_EQ(drawn, c.drawn ? 1 : 0) << c.what;
        {
            QPainter p(&fresh);
            p.setRenderHint(QPainter::Antialiasing);
            paint::withShadow(p, c.bounds, c.colour, c.radius, {}, draw);
        }
        EXPECT_EQ(kept, fresh) << c.what;
    }
}

TEST(Paint, TintedSmallTextReadsOnTheBrightestGroundAndKeepsATintThatAlreadyDoes) {
    const RGB ground = Theme::brightestGround();
    auto shown = [&](const QColor& c) {
        return Theme::over(RGB{c.redF(), c.greenF(), c.blueF()}, c.alphaF(), ground);
    };
    for (const RGB& tint : {Theme::cyan, Theme::violet, Theme::magenta, Theme::amber, Theme::mint, Theme::blue}) {
        for (double opacity : {0.6, 0.85, 0.9, 1.0}) {
            const QColor ink = paint::tintedText(tint, opacity);
            EXPECT_GE(Theme::contrast(shown(ink), ground), Theme::smallTextContrast)
                << tint.r << "," << tint.g << "," << tint.b << " at " << opacity;
        }
    }
    // Violet as plain text did not read; amber at 0.9 did and is left as it is.
    EXPECT_LT(Theme::contrast(Theme::over(Theme::violet, 1, ground), ground), Theme::smallTextContrast);
    EXPECT_EQ(paint::tintedText(Theme::amber, 0.9), paint::colour(Theme::amber, 0.9));
}

// A text cut short keeps a readable least or gives way whole: never "ch…er", nor "…" alone.
TEST(Paint, ACutTextKeepsEightCharactersOrGivesWayWhole) {
    const QFont font = paint::font(12, QFont::Normal);
    struct Case {
        QString text;
        QString roomFor; // the text is given the width of this
        Qt::TextElideMode mode;
        bool kept;
    };
    const QString han = QStringLiteral("深圳市腾讯计算机系统有限公司");
    const QString ellipsis(QChar(0x2026));
    const QString browser = QStringLiteral("chromium-browser");
    const std::vector<Case> cases{
        {browser, browser.left(8) + ellipsis, Qt::ElideRight, true},
        {browser, browser.left(5) + ellipsis + browser.right(5), Qt::ElideMiddle, true},
        {browser, browser.left(2) + ellipsis + browser.right(2), Qt::ElideMiddle, false},
        {browser, browser.left(6) + ellipsis, Qt::ElideRight, false},
        {QStringLiteral("Documents"), ellipsis, Qt::ElideRight, false},
        // A wide character counts twice: four of them read.
        {han, han.left(4) + ellipsis, Qt::ElideRight, true},
        {han, han.left(3) + ellipsis, Qt::ElideRight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in the room of " + c.roomFor.toStdString());
        const double room = paint::textWidth(c.roomFor, font) + 0.5;
        // Shrinking first does not get round it.
        for (const QString& shown : {paint::elide(c.text, font, room, c.mode), paint::fit(c.text, font, room, 1, c.mode).text}) {
            if (c.kept) {
                EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
                EXPECT_GE(paint::readableLength(shown), paint::leastShown) << shown.toStdString();
            } else {
                EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
            }
        }
    }
    EXPECT_EQ(paint::elide(QStringLiteral("firefox-esr"), font, 1000), QStringLiteral("firefox-esr"));
}

// A name that mixes Latin and Arabic keeps its start when cut (a cut in the middle kept a tail
// that showed as a fragment beside the start: "org.gnom…الصور.رض"), and the ellipsis carries a mark
// of the run it cuts, so it stands at that run's end as it reads; Latin alone is cut as asked.
TEST(Paint, ACutInTextOfBothDirectionsKeepsTheStartAndItsEllipsisWithTheRunItCuts) {
    const QFont font = paint::font(12, QFont::Normal);
    const QFontMetricsF metrics(font);
    const QChar ellipsis(0x2026), rightToLeftMark(0x200F);
    // Qt keeps a joiner before an ellipsis after Arabic letters, so they keep their joined forms.
    auto letters = [](QString text) { return text.remove(QChar(0x200D)).remove(QChar(0x200E)).remove(QChar(0x200F)); };
    const QString mixed = QStringLiteral("org.gnome.") + QString::fromUtf8("عارض.الصور.الكامل");
    const double room = metrics.horizontalAdvance(mixed) * 0.7;
    for (const Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight}) {
        const QString shown = paint::elidedText(metrics, mixed, mode, room);
        SCOPED_TRACE(shown.toStdString());
        const qsizetype at = shown.indexOf(ellipsis);
        ASSERT_GT(at, 0);
        EXPECT_TRUE(mixed.startsWith(letters(shown.left(at)))) << "the start is not kept";
        EXPECT_EQ(shown.mid(at), QString(ellipsis) + rightToLeftMark) << "nothing but the mark after the ellipsis";
        EXPECT_LE(metrics.horizontalAdvance(shown), room + 0.5);
        EXPECT_EQ(paint::elide(mixed, font, room, mode), shown);
    }
    // Arabic alone cut at its start: the mark before the ellipsis keeps it at the run's start.
    const QString arabic = QString::fromUtf8("تسجيل_المحاضرة_الكاملة_الفصل_الثالث");
    const QString left = paint::elidedText(metrics, arabic, Qt::ElideLeft, metrics.horizontalAdvance(arabic) / 2);
    EXPECT_TRUE(left.startsWith(QString(rightToLeftMark) + ellipsis)) << left.toStdString();
    EXPECT_TRUE(arabic.endsWith(letters(left.mid(2))));
    // Latin alone: as Qt cuts it.
    const QString latin = QStringLiteral("org.gnome.ImageViewer.Extension");
    EXPECT_EQ(paint::elidedText(metrics, latin, Qt::ElideMiddle, 120), metrics.elidedText(latin, Qt::ElideMiddle, 120));
}

// Names alike but for a part in their middle, cut to a room that holds half of one: each keeps
// the part that tells it apart from the others (cut in the middle, at the end or at both ends as
// that part lies), and every cut name differs from the rest.
TEST(Paint, ANameCutAmongNamesAlikeKeepsWhatTellsItApart) {
    const QFont font = paint::font(12.5, QFont::DemiBold);
    std::vector<QString> names;
    for (int i = 1; i <= 34; ++i)
        names.push_back(QStringLiteral("Background Helper %1 With A Very Long And Descriptive Name").arg(i));
    names.push_back(QStringLiteral("Backup Agent With A Very Long And Descriptive Name"));
    names.push_back(QStringLiteral("Clock"));
    const std::vector<qsizetype> distinct = paint::distinctStarts(names);
    ASSERT_EQ(distinct.size(), names.size());
    EXPECT_EQ(distinct[1], 19) << "\"…Helper 2\" parts from \"…Helper 20\" after its number";
    EXPECT_EQ(distinct[34], 4);
    EXPECT_EQ(distinct[35], 0);
    for (const double room : {120.0, 180.0, 260.0}) {
        std::vector<QString> shown;
        for (std::size_t i = 0; i < names.size(); ++i) {
            shown.push_back(paint::elideApart(names[i], font, room, distinct[i]));
            EXPECT_LE(paint::textWidth(shown.back(), font), room + 0.5) << shown.back().toStdString();
            if (shown.back() != names[i]) {
                EXPECT_GE(paint::readableLength(shown.back()), paint::leastShown) << shown.back().toStdString();
            }
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_NE(shown[i], shown[j]) << room << " points: " << names[i].toStdString() << " and "
                                              << names[j].toStdString() << " both read " << shown[i].toStdString();
    }
    EXPECT_EQ(paint::elideApart(QStringLiteral("Clock"), font, 500, 0), QStringLiteral("Clock"));
}

namespace {

// A strip of chips on a white ground, so that the cue's dark fade shows.
struct ChipStrip {
    QWidget ground;
    ChipRow* row = new ChipRow(&ground);
    std::vector<Chip*> chips;

    explicit ChipStrip(int width, int selected) {
        ground.setAutoFillBackground(true);
        QPalette palette = ground.palette();
        palette.setColor(QPalette::Window, Qt::white);
        ground.setPalette(palette);
        const QStringList titles{"All", "Documents", "Disk Images", "Archives", "Videos", "Music", "Pictures", "Other"};
        for (int i = 0; i < titles.size(); ++i) {
            chips.push_back(new Chip(titles[i], {}, i == selected));
            row->add(chips.back());
        }
        ground.resize(width, 40);
        row->setGeometry(0, 5, width, row->height());
        ground.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The darkest and the brightest grey of a column of the strip, in its middle half.
    std::pair<int, int> column(int x) const {
        const QImage picture = const_cast<QWidget&>(ground).grab().toImage();
        int dark = 255;
        int bright = 0;
        const int top = row->y() + row->height() / 4;
        for (int y = top; y < top + row->height() / 2; ++y) {
            const int grey = qGray(picture.pixel(int(x * picture.devicePixelRatio()), int(y * picture.devicePixelRatio())));
            dark = std::min(dark, grey);
            bright = std::max(bright, grey);
        }
        return {dark, bright};
    }
};

} // namespace

// A strip that holds more than it shows fades out under a chevron at each edge chips lie beyond,
// and keeps the chosen chip in view clear of the fades.
TEST(ChipRow, AnEdgeWithChipsBeyondItFadesUnderAChevronAndTheChosenChipShows) {
    struct Case {
        int width;
        int selected;
        ChipRow::Cues cues;
    };
    const std::vector<Case> cases{
        {900, 7, {false, false}}, // all fit
        {260, 0, {false, true}},
        {260, 7, {true, false}},
        {260, 4, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, chip " + std::to_string(c.selected));
        ChipStrip strip(c.width, c.selected);
        EXPECT_EQ(strip.row->cues(), c.cues);
        const QRect chip(strip.chips[std::size_t(c.selected)]->mapTo(strip.row->viewport(), QPoint()),
                         strip.chips[std::size_t(c.selected)]->size());
        const int left = c.cues.leading ? int(stripcue::fade) : 0;
        const int right = strip.row->viewport()->width() - (c.cues.trailing ? int(stripcue::fade) : 0);
        EXPECT_GE(chip.left(), left);
        EXPECT_LE(chip.right(), right);
        // The edge is dark with the cue, and the chevron is a light mark inside the fade.
        for (bool trailing : {false, true}) {
            const bool cue = trailing ? c.cues.trailing : c.cues.leading;
            const auto edge = strip.column(trailing ? c.width - 1 : 0);
            const auto chevron = strip.column(trailing ? c.width - 9 : 8);
            if (cue) {
                EXPECT_LT(edge.second, 80) << (trailing ? "trailing" : "leading");
                EXPECT_GT(chevron.second, chevron.first + 60) << (trailing ? "trailing" : "leading");
            } else {
                EXPECT_GT(edge.second, 200) << (trailing ? "trailing" : "leading");
            }
        }
    }
}

// A chip the keyboard reached beyond the edge stays in view when the strip is laid out again
// (resized, or its chips renamed), rather than the strip springing back to the chosen chip.
TEST(ChipRow, TheChipWithTheFocusStaysInViewWhenTheStripIsLaidOutAgain) {
    ChipStrip strip(260, 0);
    strip.ground.activateWindow();
    QApplication::setActiveWindow(&strip.ground);
    Chip* last = strip.chips.back();
    last->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(last->hasFocus());
    for (int width : {250, 240}) {
        strip.row->setGeometry(0, 5, width, strip.row->height());
        strip.chips[3]->setTitle(QStringLiteral("Archives and more"));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const QRect shown(last->mapTo(strip.row->viewport(), QPoint()), last->size());
        EXPECT_TRUE(strip.row->viewport()->rect().contains(shown)) << width << " wide";
    }
}
