// The Drives screen over the six sample drives: the panel's groups, chips and badges, the hero's
// aim, the readout and status texts, the sheets of the staged erase flow, a keyboard-only run, and
// the warp's star table; review pictures under build/<preset>/review/drives/.
#include "DaziruDrives/DriveTypes.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/LiveDrivesService.h"
#include "VuzavoVuzeraz/Drives/PreviewDrivesService.h"
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesBars.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesHero.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesReadout.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSheets.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesStatus.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"
#include "VuzavoVuzeraz/Drives/Views/WarpLayers.h"
#include "VuzavoVuzeraz/Drives/Views/WarpRenderer.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/DrivesRig.h"
#include "tests/VuzavoVuzerazViews/QtApp.h"
#include "tests/VuzavoVuzerazViews/ShownText.h"

#include <QApplication>
#include <QThread>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace vuzavo::test {
namespace {

// The sample drives, their waits taking no real time.
struct PreviewRig : DrivesRig {
    void preview(std::optional<std::string> stage = std::nullopt, const std::string& select = {},
                 const std::string& fileSystem = {}) {
        demo = stage;
        if (stage) hooks.variables["DAZIRU_DRIVES_DEMO"] = *stage;
        if (!select.empty()) hooks.variables["DAZIRU_DRIVES_SELECT"] = select;
        if (!fileSystem.empty()) hooks.variables["DAZIRU_DRIVES_FS"] = fileSystem;
        const bool held = stage && (*stage == "speed" || *stage == "read" || *stage == "format" ||
                                    *stage == "formatbusy");
        service = std::make_shared<PreviewDrivesService>(stage, [held](double, std::stop_token stop) {
            if (stop.stop_requested()) throw DrivesFailure::cancelled();
            // A held simulation waits in a loop until it is stopped: let it breathe.
            if (held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    // Started with the staged hook's wait passed and its work done (a held stage: until `ready`).
    std::unique_ptr<DrivesModel> staged(std::function<bool(const DrivesModel&)> ready = {}) {
        auto model = started();
        scheduler.advance(0.05);
        scheduler.advance(0.4);
        if (ready) {
            EXPECT_TRUE(scheduler.drainUntil([&] { return ready(*model); }, 5));
        } else {
            settle();
        }
        return model;
    }
};

struct Screen {
    explicit Screen(DrivesModel& model) : view(model) {
        view.resize(1180, 740);
        view.show();
        QApplication::setActiveWindow(&view);
        view.refresh();
    }
    DrivesView view;
};

QImage shot(QWidget& widget) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    finishLayerTransitions(&widget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

void save(QWidget& widget, const QString& name) {
    const QImage image = shot(widget);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/drives");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"));
}

// Runs events until `done` holds, three seconds at most.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer wait;
    wait.start();
    while (!done() && wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double opacityOf(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

const DriveItem& sample(const std::string& id) {
    for (const auto& drive : PreviewDrivesService::samples()) {
        if (drive.id == id) return drive;
    }
    throw std::runtime_error("no sample " + id);
}

// The kept pictures and the hand-added strokes give the plain renderer's frame: at rest (tunnel,
// stars, gauge with marks), racing (needle, long trails), erasing (the platter at a progress) and
// half-way through the cross-fade: the light as a whole within 5 %, and few pixels apart by more than
// antialiasing makes them (edges are covered a little differently).
TEST(WarpLayers, DrawTheRenderersFrame) {
    struct Case {
        const char* name;
        double speed, tint, needle, platter, progress;
    };
    const Case cases[] = {{"rest", 0.05, 0.5, 0, 0, 0},
                          {"racing", 0.8, 1, 0.7, 0, 0},
                          {"erasing", 0.16, 0.5, 0, 1, 0.6},
                          {"cross-fade", 0.16, 0.5, 0, 0.5, 0.3}};
    for (const Case& c : cases) {
        std::atomic<float> drone{0};
        WarpClock clock(&drone);
        clock.speed = clock.targetSpeed = c.speed;
        clock.tint = clock.targetTint = c.tint;
        clock.needle = clock.targetNeedle = c.needle;
        clock.platter = clock.targetPlatter = c.platter;
        clock.progress = clock.targetProgress = c.progress;
        clock.writeMark = 0.6;
        clock.readMark = 0.65;
        clock.time = 7.3;
        clock.travel = 2.9;
        const QSizeF size(390, 370);
        QImage reference(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        {
            QPainter painter(&reference);
            WarpRenderer::draw(painter, size, clock, false);
        }
        QImage drawn(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        WarpLayers layers;
        layers.draw(drawn, size, clock, false);
        double expected = 0, got = 0;
        int far = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = reference.pixel(x, y), b = drawn.pixel(x, y);
                expected += qRed(a) + qGreen(a) + qBlue(a);
                got += qRed(b) + qGreen(b) + qBlue(b);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24) ++far;
            }
        EXPECT_NEAR(got / expected, 1.0, 0.05) << c.name;
        EXPECT_LT(far, drawn.width() * drawn.height() * 3 / 200) << c.name << ": pixels far from the renderer's";
        // Its kept pictures given back (a hidden screen), the next frame is the same.
        layers.release();
        QImage again(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        layers.draw(again, size, clock, false);
        EXPECT_EQ(again, drawn) << c.name;
    }
}

// Over a backdrop, a frame is the same whether its start is laid straight into it (the backdrop
// moved), made and kept (the backdrop stood still) or copied from what was kept, and a moved
// backdrop is never answered with the kept start of the old one.
TEST(WarpLayers, AFrameOverTheBackdropIsTheSameWhicheverWayItsStartIsLaid) {
    std::atomic<float> drone{0};
    WarpClock clock(&drone);
    clock.speed = clock.targetSpeed = 0.05;
    clock.tint = clock.targetTint = 0.5;
    clock.time = 7.3;
    clock.travel = 2.9;
    const QSizeF size(390, 370);
    auto backdrop = [&](int shade) {
        QImage under(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        under.fill(QColor(shade, 40, 255 - shade));
        return under;
    };
    auto fresh = [&](const QImage& under) {
        WarpLayers layers;
        QImage frame(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        layers.draw(frame, size, clock, false, &under);
        return frame;
    };
    const QImage first = backdrop(30), second = backdrop(200);
    const QImage expectedFirst = fresh(first), expectedSecond = fresh(second);
    ASSERT_NE(expectedFirst, expectedSecond);
    WarpLayers layers;
    QImage frame(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    const QImage* sequence[] = {&first, &first, &first, &second, &second, &first};
    for (int i = 0; i < 6; ++i) {
        layers.draw(frame, size, clock, false, sequence[i]);
        EXPECT_EQ(frame, sequence[i] == &first ? expectedFirst : expectedSecond) << "frame " << i;
    }
}

// A frame's start, the glow at its pulse over the backdrop, pixel by pixel as the plain sums take
// it: every alpha of the glow, channels up to it, over bright and dark backdrops (their alpha
// ignored), at the pulse's ends and between, in rows whose length is no multiple of four.
TEST(WarpLayers, TheGlowRowIsThePlainSumOfEveryPixel) {
    auto times = [](std::uint32_t p, std::uint32_t f) {
        return (((p & 0x00ff00ffu) * f >> 8) & 0x00ff00ffu) | ((((p >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u);
    };
    std::vector<std::uint32_t> glow, beneath;
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (std::uint32_t shade : {0u, 1u, 97u, 255u}) {
            const std::uint32_t c = std::min(alpha, shade);
            glow.push_back(alpha << 24 | c << 16 | (alpha - c / 2) << 8 | c / 3);
            beneath.push_back((shade * 0x01030507u) ^ (alpha << 8));
        }
    }
    glow.resize(glow.size() - 3); // a tail of less than four
    beneath.resize(glow.size());
    const int width = static_cast<int>(glow.size());
    for (std::uint32_t factor : {0u, 1u, 77u, 128u, 255u, 256u}) {
        std::vector<std::uint32_t> over(glow.size()), alone(glow.size());
        WarpLayers::glowRow(glow.data(), beneath.data(), over.data(), width, factor);
        WarpLayers::glowRow(glow.data(), nullptr, alone.data(), width, factor);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = times(glow[x], factor);
            const std::uint32_t rest = 255 - (p >> 24);
            ASSERT_EQ(over[x], p + times(beneath[x] | 0xff000000u, rest + (rest >> 7))) << "factor " << factor << " at " << x;
            ASSERT_EQ(alone[x], p) << "factor " << factor << " at " << x;
        }
    }
}

TEST(WarpStars, TheSameSkyInEveryProcess) {
    auto digest = [] {
        std::string out;
        for (const auto& star : WarpRenderer::stars()) {
            for (double v : {star.angle, star.lane, star.offset, star.rate, star.width, star.brightness, star.white}) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                out += std::to_string(bits) + ',';
            }
        }
        return out;
    };
    // The child works the table out afresh in its own process; the parent compares.
    const std::string child = daziru::test::runInChild([&] { return "stars:" + digest(); });
    const auto& stars = WarpRenderer::stars();
    ASSERT_EQ(stars.size(), 420u);
    EXPECT_EQ(child, "stars:" + digest());
    for (const auto& star : stars) {
        EXPECT_GE(star.angle, 0);
        EXPECT_LT(star.angle, 2 * 3.141592653589793);
        EXPECT_GE(star.lane, 0.22);
        EXPECT_LE(star.lane, 1);
        EXPECT_GE(star.rate, 0.65);
        EXPECT_LE(star.rate, 1.4);
        EXPECT_GE(star.white, 0);
        EXPECT_LT(star.white, 1);
    }
    EXPECT_NE(stars[0], stars[1]);
    // The first draw of SplitMix64 from 0xD21E5EED, its top 53 bits scaled to a turn.
    std::uint64_t z = 0xD21E5EEDull + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    EXPECT_DOUBLE_EQ(stars[0].angle, 2 * 3.141592653589793 * (double(z >> 11) * 0x1p-53));
    EXPECT_EQ(WarpRenderer::visibleStars(0), 176);
    EXPECT_EQ(WarpRenderer::visibleStars(0.05), 194);
    EXPECT_EQ(WarpRenderer::visibleStars(2.0 / 3), 420);
}

TEST(DrivesBars, FillWidthAndPercentages) {
    struct Case {
        double fraction;
        double width;
    };
    for (const Case& c : {Case{0, 0}, Case{-0.5, 0}, Case{0.001, 5}, Case{0.5, 150}, Case{1.7, 300}}) {
        EXPECT_DOUBLE_EQ(DrivesBar::fillWidth(c.fraction, 300, 5), c.width) << c.fraction;
    }
    EXPECT_DOUBLE_EQ(DrivesBusyBar::phase(123, true), 0.5);
    EXPECT_DOUBLE_EQ(DrivesBusyBar::phase(0, false), 0.5);
    EXPECT_EQ(drivespaint::percent(0.125), QStringLiteral("13 %"));
    EXPECT_EQ(drivespaint::percent(0.1249), QStringLiteral("12 %"));
    EXPECT_EQ(drivespaint::percent(0.4213), QStringLiteral("42 %"));
}

TEST(DriveCard, UsageRuleAndBadges) {
    DriveItem drive = sample("disk5s2");
    drive.capacity = 100;
    drive.free = 10; // 90 % full: still the spectrum
    EXPECT_TRUE(DriveCard::usage(drive).spectrum);
    EXPECT_DOUBLE_EQ(DriveCard::usage(drive).fraction, 0.9);
    drive.free = 9;
    EXPECT_FALSE(DriveCard::usage(drive).spectrum);
    drive.capacity = 0;
    EXPECT_EQ(DriveCard::usage(drive).fraction, 0);
    // A system drive listed without the disk service: the words and the bar tell the free space
    // and size of one thing, the file system as df tells it, not the partition it lies in.
    daziru::drives::DriveVolume listed;
    listed.id = "vda";
    listed.mountPoint = "/";
    listed.capacity = 274'877'906'944;
    listed.fileSystemSize = 270'553'174'016;
    listed.free = 64'760'000'000;
    const DriveItem system = LiveDrivesService::item(listed);
    EXPECT_EQ(drivespaint::freeOf(system), QStringLiteral("64.76 GB free of 270.55 GB"));
    EXPECT_NEAR(DriveCard::usage(system).fraction, 1 - 64.76 / 270.553174016, 1e-9);
    auto keys = [](const DriveItem& item) {
        QStringList out;
        for (const auto& badge : DriveCard::badges(item)) out << badge.key;
        return out;
    };
    // Outside a fixture home the drive holding "/" carries the Linux name.
    EXPECT_EQ(keys(sample("disk3s1")), (QStringList{"drives.badgeSystem", "drives.badgeInternal"}));
    EXPECT_EQ(keys(sample("disk7s1")), (QStringList{"drives.badgeReadOnly", "drives.badgeEjectable"}));
}

// What the review pictures caught: the notice capsule wrapped its last word away ("loop0 could
// not be") and a card's reason was cut short. Neither may cut any text, at any window size.
TEST(DrivesScreen, NoticesAndReasonsShowWhole) {
    DrivesRig rig;
    DriveItem image = driveItem("loop0", "loop0");
    image.link = DriveLink::diskImage;
    image.canFormat = false;
    image.formatBlock = "workspaceImage";
    DriveItem system = driveItem("sdb1", "Boot stick");
    system.canFormat = false;
    system.formatBlock = "systemMount";
    rig.fake->list = {image, system};
    rig.fake->ejectFails = true;
    auto model = rig.started();
    Screen screen(*model);
    const QString reason = text(QStringLiteral("drives.blockWorkspace"));
    // The reason wraps: its card grows by the lines it needs.
    EXPECT_GT(DriveCard::blockTextHeight(reason), paint::lineHeight(paint::font(10.5, QFont::Medium)) * 1.5);
    for (QSize size : {QSize(1180, 740), QSize(800, 560)}) {
        screen.view.resize(size);
        model->eject(image);
        rig.settle();
        ASSERT_TRUE(model->notice());
        paint::TextCutRecorder cuts;
        shot(screen.view);
        EXPECT_EQ(screen.view.hero()->noticeText(), QString::fromStdString(*model->notice()));
        for (const auto& cut : cuts.cuts()) ADD_FAILURE() << size.width() << ": cut " << cut.text.toStdString();
    }
}

// Without the disk service the panel says once why nothing is ejected or erased; a drive with no
// mounted volume says it is not mounted, not read-only, and is not ready to test.
TEST(DrivesScreen, ReadOnlyListingAndUnmountedDrive) {
    DrivesRig rig;
    DriveItem loop = driveItem("loop1", "loop1");
    loop.link = DriveLink::diskImage;
    loop.isMounted = false;
    loop.isWritable = false;
    loop.isEjectable = false;
    loop.canFormat = false;
    loop.formatBlock = "noService";
    loop.free = 0;
    rig.fake->list = {loop};
    rig.fake->readOnly = "The disk service (UDisks2) does not answer, so drives can only be listed.";
    auto model = rig.started();
    Screen screen(*model);
    auto* panel = screen.view.sidePanel();
    EXPECT_TRUE(panel->showsReadOnlyNotice());
    EXPECT_EQ(formatBlockKey(loop), std::nullopt); // said once above the list, not per card
    QStringList keys;
    for (const auto& badge : DriveCard::badges(loop)) keys << badge.key;
    EXPECT_EQ(keys, QStringList{QStringLiteral("drives.badgeNotMounted")});
    EXPECT_EQ(screen.view.hero()->readout()->lines().value(1), paint::upper(text(QStringLiteral("drives.notReady"))));
    EXPECT_EQ(panel->hint(), text(QStringLiteral("drives.notMountedHint")));
    EXPECT_EQ(screen.view.hero()->status()->lines(), QStringList{text(QStringLiteral("drives.notMountedHint"))});
    EXPECT_EQ(DriveCard::usage(loop).fraction, 0); // not "full" for want of a free-space figure
    EXPECT_FALSE(panel->startButton()->isActionEnabled());
    save(screen.view, QStringLiteral("read-only-listing"));
    rig.fake->readOnly.reset();
    model->reload();
    rig.settle();
    EXPECT_FALSE(panel->showsReadOnlyNotice());
}

// The volumes are watched while the screen is shown; hidden (the module left, the window
// minimised) they are not, and shown again they are listed once and watched again.
TEST(DrivesScreen, TheVolumesAreWatchedOnlyWhileShown) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick")};
    auto model = rig.make();
    {
        Screen screen(*model);
        rig.settle();
        EXPECT_EQ(rig.fake->listings, 1);
        EXPECT_FALSE(rig.watch.expired());
        screen.view.hide();
        EXPECT_TRUE(rig.watch.expired()) << "a hidden screen's drives are not watched";
        rig.fake->list.push_back(driveItem("sdc1", "Card")); // mounted meanwhile
        screen.view.show();
        rig.settle();
        EXPECT_EQ(rig.fake->listings, 2);
        EXPECT_EQ(model->volumes().size(), 2u);
        EXPECT_FALSE(rig.watch.expired());
    }
    EXPECT_TRUE(rig.watch.expired()) << "the screen left";
    Screen again(*model);
    rig.settle();
    EXPECT_EQ(rig.fake->listings, 3);
    EXPECT_FALSE(rig.watch.expired());
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"drives_scan | drives: module opened"}) << "spoken once";
}

// The erase takes the whole disk: the sheet gives the disk's size, not the chosen volume's, and
// every volume on it; it offers only the file systems this machine can make.
TEST(DrivesScreen, EraseSheetsTellTheWholeDiskAndOfferWhatCanBeMade) {
    DrivesRig rig;
    DriveItem stick = driveItem("sdb1", "STICK");
    stick.capacity = 125'800'000;
    stick.diskID = "sdb";
    stick.diskSize = 268'435'456;
    stick.diskVolumes = {"STICK", "DATA"};
    rig.fake->list = {stick};
    rig.fake->choices = {DriveFormatChoice::exfat, DriveFormatChoice::fat32};
    auto model = rig.started();
    Screen screen(*model);
    model->requestFormat(stick);
    rig.settle();
    auto* sheet = screen.view.formatSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->cards().size(), 2u);
    EXPECT_EQ(sheet->cards()[0]->choice(), DriveFormatChoice::exfat);
    EXPECT_EQ(sheet->cards()[1]->choice(), DriveFormatChoice::fat32);
    save(screen.view, QStringLiteral("sheet-linux-choices"));
    model->confirmFormat();
    rig.settle();
    auto* erase = screen.view.eraseSheet();
    ASSERT_NE(erase, nullptr);
    const auto rows = erase->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].second, drivespaint::bytes(268'435'456));
    EXPECT_EQ(rows[3].second, QStringLiteral("STICK, DATA"));
}

TEST(DrivesScreen, SampleDrivesInThePanel) {
    PreviewRig rig;
    rig.preview();
    auto model = rig.started();
    Screen screen(*model);
    auto* panel = screen.view.sidePanel();
    EXPECT_EQ(panel->groups(), (QStringList{"drives.groupMac", "drives.groupExternal"}));
    EXPECT_EQ(panel->groupCounts(), std::make_pair(1, 5));
    ASSERT_EQ(panel->cards().size(), 6u);
    // The listing selected a drive of its own: the readout names it.
    ASSERT_TRUE(model->selectedDrive());
    EXPECT_EQ(screen.view.hero()->readout()->lines().value(0), QString::fromStdString(model->selectedDrive()->name));

    // EOS_DIGITAL, 9,000,000,000 bytes free: 1 GB and 5 GB fit, 10 GB does not.
    model->select(sample("disk4s1"));
    rig.settle();
    const auto& chips = panel->chips();
    EXPECT_TRUE(chips[0]->isEnabled());
    EXPECT_TRUE(chips[1]->isEnabled());
    EXPECT_FALSE(chips[2]->isEnabled());
    EXPECT_DOUBLE_EQ(opacityOf(chips[0]), 1.0);
    EXPECT_DOUBLE_EQ(opacityOf(chips[2]), 0.35);
    EXPECT_TRUE(panel->formatButton()->isVisibleTo(panel));
    EXPECT_TRUE(panel->startButton()->isActionEnabled());
    EXPECT_TRUE(panel->card("disk4s1")->isSelectedCard());
    EXPECT_EQ(screen.view.hero()->readout()->lines().value(0), QStringLiteral("EOS_DIGITAL"));
    save(screen.view, QStringLiteral("idle-eos-digital"));
    // Nothing runs: the warp, settled, takes the calm frames the backdrop takes.
    FrameDriver::of(screen.view.hero()).runFrame();
    EXPECT_EQ(screen.view.hero()->ticker().rate(), FrameRate::calm);

    // The read-only installer image: its badge, and no chip fits.
    model->select(sample("disk7s1"));
    rig.settle();
    QStringList keys;
    for (const auto& badge : DriveCard::badges(panel->card("disk7s1")->drive())) keys << badge.key;
    EXPECT_TRUE(keys.contains(QStringLiteral("drives.badgeReadOnly")));
    for (auto* chip : panel->chips()) EXPECT_FALSE(chip->isEnabled());
    // Clicking a card selects its drive; its eject button ejects.
    panel->card("disk5s2")->click();
    EXPECT_EQ(model->selectedID(), std::optional<std::string>("disk5s2"));
}

// In a short window the list of drives is taller than its room: the drive named in the hero is
// scrolled into view, as the window opens and as it is made smaller, and the edges beyond which
// the list goes on say so, until the user scrolls the list themselves.
TEST(DrivesScreen, TheSelectedDriveIsInViewAndTheListSaysItGoesOn) {
    struct Case {
        const char* name;
        QSize opened;
        QSize resized; // empty: not resized
    };
    // The screen's own sizes in windows of 900 x 600 and 800 x 560 and the least window, less the
    // rail and the menu bar.
    const Case cases[] = {
        {"opened in a 900 x 600 window", {828, 570}, {}},
        {"opened in an 800 x 560 window", {728, 530}, {}},
        {"opened at 1180 x 740, made 800 x 560", {1108, 710}, {728, 530}},
        {"opened in the least window, made 900 x 600", {728, 429}, {828, 570}},
    };
    // The drive whose card comes last in the list.
    std::string last;
    {
        PreviewRig probe;
        probe.preview();
        last = probe.staged()->externalDrives().back().id;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRig rig;
        rig.preview(std::nullopt, last);
        auto model = rig.staged();
        Screen screen(*model);
        screen.view.resize(c.opened);
        QCoreApplication::processEvents();
        if (!c.resized.isEmpty()) {
            screen.view.resize(c.resized);
            QCoreApplication::processEvents();
        }
        auto* panel = screen.view.sidePanel();
        auto* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 40) << "the list is taller than its room";
        ASSERT_EQ(model->selectedID(), std::optional<std::string>(last));
        DriveCard* backup = panel->card(last);
        ASSERT_TRUE(backup);
        EXPECT_TRUE(panel->shownPart().contains(QRect(backup->pos(), backup->size())))
            << "shown " << panel->shownPart().top() << "-" << panel->shownPart().bottom() << ", card at "
            << backup->y() << "-" << backup->geometry().bottom();
        EXPECT_TRUE(panel->continuesAbove()) << "the cards scrolled out above; list at " << bar->value() << " of "
                                             << bar->maximum() << ", shown from " << panel->shownPart().top()
                                             << " to " << panel->shownPart().bottom();
        EXPECT_FALSE(panel->continuesBelow()) << "the last card is in view";
        // The user scrolls back to the top: the list now goes on below, and a change of size leaves
        // their choice alone.
        bar->setValue(0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel->continuesAbove());
        EXPECT_TRUE(panel->continuesBelow());
        screen.view.resize(screen.view.size() - QSize(0, 20));
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 0);
        // Picking a drive in view again makes the list follow it.
        model->select(sample("disk3s1"));
        rig.settle();
        EXPECT_TRUE(panel->shownPart().contains(QRect(panel->card("disk3s1")->pos(), panel->card("disk3s1")->size())));
    }
}

TEST(DrivesScreen, SpeedTestAimsTheWarpAndFlashes) {
    PreviewRig rig;
    rig.preview("speed", "disk5s2");
    auto model = rig.staged([](const DrivesModel& m) { return m.run() && m.run()->fraction >= 0.5; });
    Screen screen(*model);
    ASSERT_EQ(model->stage(), DrivesStage::speed);
    ASSERT_TRUE(model->run());
    ASSERT_EQ(model->run()->step, DriveSpeedStep::writing);
    auto* hero = screen.view.hero();
    const double p = WarpClock::gaugePosition(model->run()->bytesPerSecond);
    EXPECT_DOUBLE_EQ(hero->clock().targetSpeed, 0.22 + 0.78 * p);
    EXPECT_DOUBLE_EQ(hero->clock().targetTint, 1.0);
    EXPECT_DOUBLE_EQ(hero->clock().targetNeedle, p);
    EXPECT_EQ(hero->ticker().rate(), FrameRate::display);
    EXPECT_TRUE(screen.view.sidePanel()->cancelButton()->isVisible());
    EXPECT_FALSE(screen.view.sidePanel()->startButton()->isVisible());
    // Let the warp run a few frames so the picture shows it moving.
    for (int i = 0; i < 40; ++i) hero->clock().tick(i * 0.05, false);
    save(screen.view, QStringLiteral("speed-writing"));
    // The cancel button stops the test; the model goes back to rest.
    screen.view.sidePanel()->cancelButton()->click();
    EXPECT_TRUE(rig.scheduler.drainUntil([&] { return model->stage() != DrivesStage::speed; }, 5));
    EXPECT_NE(model->stage(), DrivesStage::speed);
}

TEST(DrivesScreen, ResultShowsTheRatesAndMarks) {
    PreviewRig rig;
    rig.preview("result", "disk5s2");
    auto model = rig.staged();
    for (int i = 0; i < 20 && model->stage() != DrivesStage::result; ++i) {
        rig.scheduler.advance(0.5);
        rig.settle();
    }
    Screen screen(*model);
    ASSERT_EQ(model->stage(), DrivesStage::result);
    ASSERT_TRUE(model->outcome());
    auto* hero = screen.view.hero();
    EXPECT_EQ(hero->clock().writeMark, WarpClock::gaugePosition(model->outcome()->write));
    EXPECT_EQ(hero->clock().readMark, WarpClock::gaugePosition(model->outcome()->read));
    EXPECT_EQ(hero->readout()->lines().value(1), QStringLiteral("388"));
    EXPECT_EQ(hero->status()->lines().value(2), QStringLiteral("Extreme Pro \u00b7 1 GB"));
    EXPECT_EQ(screen.view.sidePanel()->startButton()->titleKey(), QStringLiteral("drives.again"));
    save(screen.view, QStringLiteral("result"));
}

TEST(DrivesScreen, ErasingFillsThePlatter) {
    PreviewRig rig;
    rig.preview("format", "disk4s1");
    auto model = rig.staged([](const DrivesModel& m) { return m.formatFraction() && *m.formatFraction() >= 0.6; });
    Screen screen(*model);
    ASSERT_EQ(model->stage(), DrivesStage::formatting);
    ASSERT_TRUE(model->formatFraction());
    auto* hero = screen.view.hero();
    EXPECT_EQ(hero->clock().targetPlatter, 1);
    EXPECT_FALSE(hero->clock().isIndeterminate);
    EXPECT_DOUBLE_EQ(hero->clock().targetProgress, *model->formatFraction());
    EXPECT_TRUE(screen.view.sidePanel()->startButton()->isBusy());
    EXPECT_EQ(hero->readout()->lines(), QStringList{drivespaint::percent(*model->formatFraction())});
    for (int i = 0; i < 60; ++i) hero->clock().tick(i * 0.05, false);
    save(screen.view, QStringLiteral("erasing"));
}

TEST(DrivesScreen, FormatSheetWithFat32) {
    PreviewRig rig;
    rig.preview("sheet", "disk5s2", "fat32");
    auto model = rig.staged();
    Screen screen(*model);
    auto* sheet = screen.view.formatSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(model->draft()->choice, DriveFormatChoice::fat32);
    for (auto* card : sheet->cards()) EXPECT_EQ(card->isChosen(), card->choice() == DriveFormatChoice::fat32);
    EXPECT_EQ(sheet->ruleName(), QStringLiteral("EXTREME PRO"));
    EXPECT_TRUE(sheet->nextButton()->isActionEnabled());
    // FAT32's file limit is 2^32 bytes less one: named in binary units, as memory is.
    auto* card = *std::find_if(sheet->cards().begin(), sheet->cards().end(),
                               [](FileSystemCard* c) { return c->choice() == DriveFormatChoice::fat32; });
    const QString fat32 = testing::shownTexts(*card).join(QLatin1Char(' ')).simplified();
    EXPECT_TRUE(fat32.contains(QStringLiteral("files up to 4 GiB"))) << fat32.toStdString();
    save(screen.view, QStringLiteral("sheet-fat32"));
    // A name FAT32 cannot keep locks Next; APFS takes it.
    model->setDraftName("Ünï");
    rig.settle();
    EXPECT_TRUE(sheet->nextButton()->isActionEnabled()); // "N" survives
    model->setDraftName("ÜÖ");
    rig.settle();
    EXPECT_FALSE(sheet->nextButton()->isActionEnabled());
    sheet->cards()[2]->click(); // APFS
    rig.settle();
    EXPECT_TRUE(sheet->nextButton()->isActionEnabled());
    EXPECT_TRUE(sheet->ruleName().isEmpty());
    // The chosen look springs over from FAT32 to APFS and settles there.
    waitFor([&] { return sheet->cards()[2]->chosenLook() == 1 && sheet->cards()[1]->chosenLook() == 0; });
    EXPECT_EQ(sheet->cards()[2]->chosenLook(), 1);
    EXPECT_EQ(sheet->cards()[1]->chosenLook(), 0);
    // Escape closes the flow.
    testing::pressKey(sheet, Qt::Key_Escape);
    rig.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model->draft());
    EXPECT_EQ(screen.view.formatSheet(), nullptr);
}

TEST(DrivesScreen, EraseSheetUnlocksOnTheTypedName) {
    PreviewRig rig;
    rig.preview("confirm", "disk5s2");
    auto model = rig.staged();
    Screen screen(*model);
    auto* sheet = screen.view.eraseSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->eraseButton()->isUnlocked());
    const auto rows = sheet->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].second, QStringLiteral("Extreme Pro"));
    EXPECT_EQ(rows[3].second, QStringLiteral("Extreme Pro")); // every volume of the disk
    EXPECT_EQ(rows[4].second, QStringLiteral("exFAT \u00b7 Extreme Pro"));
    save(screen.view, QStringLiteral("confirm-locked"));
    // Return does not erase; the wrong case does not unlock; spaces around the name do.
    testing::pressKey(sheet, Qt::Key_Return);
    rig.settle();
    EXPECT_TRUE(model->draft());
    model->setDraftTypedName("extreme pro");
    rig.settle();
    EXPECT_FALSE(sheet->eraseButton()->isUnlocked());
    model->setDraftTypedName("  Extreme Pro\t");
    rig.settle();
    EXPECT_TRUE(sheet->eraseButton()->isUnlocked());
    save(screen.view, QStringLiteral("confirm-unlocked"));
    // The unlocked look fades in, then nothing runs any more.
    waitFor([&] { return !sheet->eraseButton()->isFading(); });
    EXPECT_FALSE(sheet->eraseButton()->isFading());
    EXPECT_EQ(sheet->eraseButton()->unlockedLook(), 1);
    sheet->eraseButton()->click();
    rig.settle();
    EXPECT_EQ(model->stage(), DrivesStage::formatting);
}

// The erase confirmation opened in each window a person uses, down to a 1920 x 1080 screen at
// 200 % (a 940 x 470 window): with the typed-name field in view and focused, the question with the
// warning that the drive's data is lost and the summary's first row, the drive's name, are in
// view too.
TEST(DrivesScreen, TheEraseSheetShowsItsQuestionAndTheDriveWithTheField) {
    for (const QSize size : {QSize(1180, 740), QSize(900, 600), QSize(800, 560), QSize(940, 470)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        PreviewRig rig;
        rig.preview("confirm", "disk5s2");
        auto model = rig.staged();
        Screen screen(*model);
        screen.view.resize(size);
        QCoreApplication::processEvents();
        auto* sheet = screen.view.eraseSheet();
        ASSERT_NE(sheet, nullptr);
        waitFor([&] { return sheet->typedField()->hasFocus(); });
        EXPECT_TRUE(sheet->typedField()->hasFocus());
        auto whole = [](QWidget* part, QRect inside) { return part->visibleRegion().boundingRect().contains(inside); };
        EXPECT_TRUE(whole(sheet->typedField(), sheet->typedField()->rect())) << "the field is out of view";
        EXPECT_TRUE(whole(sheet->question(), sheet->question()->rect())) << "the question is out of view";
        EXPECT_TRUE(whole(sheet->warning(), sheet->warning()->rect())) << "the data-loss warning is cut or out of view";
        // The first row: 36 points.
        EXPECT_TRUE(whole(sheet->summary(), QRect(0, 0, sheet->summary()->width(), 36)))
            << "the drive's name is out of view: " << sheet->summary()->visibleRegion().boundingRect().y();
        save(screen.view, QStringLiteral("confirm-%1x%2").arg(size.width()).arg(size.height()));
    }
}

// On the focused Erase, Return erases as Space does, as on every action button: the typed name is
// what keeps an erase safe, not a key that does nothing.
TEST(DrivesScreen, ReturnOrSpaceOnTheFocusedEraseErases) {
    for (int key : {Qt::Key_Return, Qt::Key_Space}) {
        // Each from a window opened without a key press: the key of the round before would keep
        // the sheet's buttons quiet as it opens.
        paint::forgetKeyboardUse();
        PreviewRig rig;
        rig.preview("confirm", "disk5s2");
        auto model = rig.staged();
        Screen screen(*model);
        auto* sheet = screen.view.eraseSheet();
        ASSERT_NE(sheet, nullptr);
        model->setDraftTypedName("Extreme Pro");
        rig.settle();
        ASSERT_TRUE(sheet->eraseButton()->isUnlocked());
        testing::pressKey(sheet->eraseButton(), key);
        rig.settle();
        EXPECT_EQ(model->stage(), DrivesStage::formatting) << "key " << key;
    }
}

// A new choice springs the card's chosen look over and the Erase button fades between its locked
// and unlocked looks; each motion starts at once, ends in place, and leaves nothing running.
TEST(DrivesSheets, ChoiceAndLockLooksMoveThenRest) {
    FileSystemCard card(DriveFormatChoice::apfs);
    EraseButton erase;
    card.show();
    erase.show();
    card.setChosen(true);
    erase.setUnlocked(true);
    EXPECT_EQ(card.chosenLook(), 0);
    EXPECT_EQ(erase.unlockedLook(), 0);
    EXPECT_TRUE(erase.isFading());
    waitFor([&] { return card.chosenLook() == 1 && !erase.isFading(); });
    EXPECT_EQ(card.chosenLook(), 1);
    EXPECT_EQ(erase.unlockedLook(), 1);
    erase.setUnlocked(false);
    EXPECT_TRUE(erase.isFading());
    waitFor([&] { return !erase.isFading(); });
    EXPECT_EQ(erase.unlockedLook(), 0);
}

TEST(DrivesScreen, ResultSheetAfterAnErase) {
    PreviewRig rig;
    rig.preview("formatdone", "disk4s1");
    auto model = rig.staged();
    for (int i = 0; i < 200 && !model->formatResult(); ++i) {
        rig.scheduler.advance(0.1);
        rig.settle();
    }
    Screen screen(*model);
    ASSERT_TRUE(model->formatResult());
    ASSERT_NE(screen.view.resultSheet(), nullptr);
    save(screen.view, QStringLiteral("format-done"));
    QThread::msleep(600); // the result has been seen (on the real clock here): a key as it opens does nothing
    testing::pressKey(screen.view.resultSheet(), Qt::Key_Return);
    rig.settle();
    EXPECT_FALSE(model->formatResult());
}

TEST(DrivesScreen, KeyboardOnlyRun) {
    PreviewRig rig;
    rig.preview();
    auto model = rig.started();
    Screen screen(*model);
    auto* panel = screen.view.sidePanel();
    auto tabTo = [&](QWidget* target) {
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &screen.view;
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(from, &tab);
        }
        return QApplication::focusWidget() == target;
    };
    // Select the SanDisk by keyboard.
    ASSERT_TRUE(tabTo(panel->card("disk5s2")));
    testing::pressKey(panel->card("disk5s2"), Qt::Key_Space);
    rig.settle();
    EXPECT_EQ(model->selectedID(), std::optional<std::string>("disk5s2"));
    // Start a test.
    ASSERT_TRUE(tabTo(panel->startButton()));
    testing::pressKey(panel->startButton(), Qt::Key_Space);
    rig.settle();
    EXPECT_TRUE(model->stage() == DrivesStage::speed || model->stage() == DrivesStage::result);
    for (int i = 0; i < 40 && model->stage() == DrivesStage::speed; ++i) {
        rig.scheduler.advance(0.5);
        rig.settle();
    }
    ASSERT_EQ(model->stage(), DrivesStage::result);
    // Open the format sheet from the control block.
    ASSERT_TRUE(tabTo(panel->formatButton()));
    testing::pressKey(panel->formatButton(), Qt::Key_Space);
    rig.settle();
    ASSERT_TRUE(model->draft());
    ASSERT_NE(screen.view.formatSheet(), nullptr);
    EXPECT_EQ(model->draft()->drive.id, "disk5s2");
}

} // namespace
} // namespace vuzavo::test
