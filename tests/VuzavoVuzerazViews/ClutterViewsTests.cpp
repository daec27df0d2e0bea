// The clutter tabs and their small parts over a model filled as a finished scan would fill it.
// The review test writes the tabs in their states as PNG files under build/<preset>/review/clutter.
#include "DaziruPlatform/Log.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCheck.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDownloadsTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDuplicatesTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterLargeTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRowList.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterThumbnails.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/ThemeIcons.h"
#include "VuzavoVuzeraz/Testing/Views/ClutterThumbnailsTestAccess.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"
#include "tests/VuzavoVuzerazViews/ScratchIconTheme.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterReason;
using daziru::clutter::FileKind;
using daziru::clutter::InstallerStatus;
namespace fs = std::filesystem;

namespace {

// The screen's night behind a widget, as the backdrop roughly looks.
QImage onNight(QWidget& widget) {
    // The picture has twice the widget's pixels and a device pixel ratio of 2, so the painter and
    // the widget still work in the widget's own units. A 700 by 400 widget gives 1400 by 800
    // pixels, and the fill below covers all of them.
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), widget.size()), paint::colour(Theme::night));
    painter.end();
    // Only DrawChildren is passed, without DrawWindowBackground, so the widget's window ground is
    // not painted over the night colour filled in above.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The folder is made when absent, and a picture of the same name is overwritten. The ASSERT leaves
// only this helper when saving fails: the calling test is marked as failed but goes on to its next
// picture.
void saveReview(const QImage& image, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/clutter");
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"));
}

// Lets queued thumbnail loads finish.
void settle() {
    // This waits a fixed time rather than for a signal: 40 rounds with 5 ms of sleep are at least
    // 200 ms, and each round first handles the events that have come in. A load that takes longer
    // is missing from the picture that follows.
    for (int round = 0; round < 40; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Builds on largeFile and sets what the usage text depends on. An opened file was used 40 days ago
// by spotlight's account. The other has only a file system date, the same 400 days as its
// modification, which the large tab words as "Never opened".
daziru::clutter::ClutterFile file(std::string path, std::int64_t size, FileKind kind, std::set<ClutterReason> reasons,
                                  bool opened) {
    auto made = largeFile(std::move(path), size, kind);
    made.reasons = std::move(reasons);
    made.lastUsedDate = daysAgo(opened ? 40 : 400);
    made.modificationDate = daysAgo(400);
    made.lastUsedSource =
        opened ? daziru::clutter::UsageDateSource::spotlight : daziru::clutter::UsageDateSource::fileSystem;
    return made;
}

} // namespace

// A file's icon is asked of the theme once per type: the next file of that type, of another
// size too, takes the icon found for the first.
TEST(ClutterThumbnails, FilesOfOneTypeAskTheIconThemeOnce) {
    ScratchIconTheme theme(QStringLiteral("scratch-clutter"), {QStringLiteral("text-x-generic")});
    // The lookup count is shared by the whole process and other tests may have raised it, so only
    // the differences from this reading count.
    const int before = ThemeIcons::lookups();
    EXPECT_FALSE(ClutterThumbnails::icon(QStringLiteral("/nowhere/first.txt"), 48).isNull());
    const int asked = ThemeIcons::lookups();
    EXPECT_GT(asked, before);
    for (const auto& [path, pixels] :
         {std::pair{QStringLiteral("/nowhere/second.txt"), 48}, std::pair{QStringLiteral("/nowhere/third.txt"), 96}})
        EXPECT_FALSE(ClutterThumbnails::icon(path, pixels).isNull()) << path.toStdString();
    // The count must stand exactly where the first file left it, although one of the two later
    // files asks for 96 pixels instead of 48.
    EXPECT_EQ(ThemeIcons::lookups(), asked);
}

TEST(ClutterThumbnails, KeyAndTheFreedesktopCache) {
    // The side is cut to whole pixels, 64.9 to 64, and the slash at the end of a folder is
    // dropped, so both spellings of a path share one key. The letter keeps an icon (i) and a
    // picture of the content (c) of the same path and size apart.
    EXPECT_EQ(ClutterThumbnails::key("/home/u/Movies/", 64.9, false), "64|i|/home/u/Movies");
    EXPECT_EQ(ClutterThumbnails::key("/home/u/a.png", 160, true), "160|c|/home/u/a.png");

    ClutterListRig rig;
    // Points the thumbnail cache into the rig's own folder, so the lookup neither finds nor
    // depends on the thumbnails of whoever runs the test.
    rig.home.env().set("XDG_CACHE_HOME", rig.path("cache"));
    const QString photo = QString::fromStdString(rig.path("Pictures/photo one.png"));
    QDir().mkpath(QString::fromStdString(rig.path("Pictures")));
    QImage content(300, 200, QImage::Format_RGB32);
    content.fill(Qt::red);
    ASSERT_TRUE(content.save(photo, "PNG"));
    // The modification time read here is what a thumbnail has to carry to count as current, so it
    // is taken after the photo is saved.
    struct stat info {};
    ASSERT_EQ(::stat(photo.toUtf8().constData(), &info), 0);

    // A thumbnail of the current version is taken; one of an older version is not.
    const QString name =
        QCryptographicHash::hash(QUrl::fromLocalFile(photo).toEncoded(), QCryptographicHash::Md5).toHex() + ".png";
    // The freedesktop layout names a thumbnail by the MD5 of the encoded file URI. The space in
    // "photo one.png" makes the encoding matter: a hash over the plain path would give another
    // name and the lookup would miss.
    QDir().mkpath(QString::fromStdString(rig.path("cache/thumbnails/normal")));
    // The thumbnail is blue while the photo is red, so one pixel tells which of the two a result
    // came from. Each call overwrites the same file, so only the last time written is on disk.
    auto writeThumbnail = [&](qint64 mtime) {
        QImage thumbnail(128, 85, QImage::Format_RGB32);
        thumbnail.fill(Qt::blue);
        // As the desktop's thumbnailers write them: text chunks with these exact keys.
        thumbnail.setText("Thumb::URI", QUrl::fromLocalFile(photo).toEncoded());
        thumbnail.setText("Thumb::MTime", QString::number(mtime));
        ASSERT_TRUE(thumbnail.save(QString::fromStdString(rig.path("cache/thumbnails/normal/")) + name, "PNG"));
    };
    writeThumbnail(info.st_mtim.tv_sec);
    auto cached = ClutterThumbnails::fromThumbnailCache(photo, 128);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->pixel(5, 5), QColor(Qt::blue).rgb());
    // The same thumbnail, now ten seconds older than the photo, must be refused although its name
    // and URI still match.
    writeThumbnail(info.st_mtim.tv_sec - 10);
    EXPECT_FALSE(ClutterThumbnails::fromThumbnailCache(photo, 128));

    // Decoding fits the picture to the side and leaves the access time as it was.
    const timespec old[2] = {{1'000'000'000, 0}, {info.st_mtim.tv_sec, 0}};
    // The first entry is the access time, the second the modification time, which stays at its
    // second. An access time older than the modification time is one that a plain read would renew
    // even on a relatime mount, so the check after decoding can really fail.
    ASSERT_EQ(::utimensat(AT_FDCWD, photo.toUtf8().constData(), old, 0), 0);
    const QImage decoded = ClutterThumbnails::decode(photo, 64);
    // The shorter side is the one brought to 64: 200 rows become 64, a factor of 0.32. Fitting the
    // longer side of 300 instead would leave about 43 rows.
    EXPECT_EQ(decoded.height(), 64);
    EXPECT_EQ(decoded.pixel(2, 2), QColor(Qt::red).rgb());
    // The times are read again, since the struct still holds those from before utimensat.
    ASSERT_EQ(::stat(photo.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1'000'000'000);
    // Not an image by its name: never opened.
    EXPECT_TRUE(ClutterThumbnails::decode(QString::fromStdString(rig.path("Pictures/notes.txt")), 64).isNull());
    EXPECT_FALSE(ClutterThumbnails::icon(photo, 64).isNull());

    // A picture once made is served from the process-wide memory cache.
    ClutterThumbnailsTestAccess::reset();
    // The callback below writes to these two locals by reference, so the test has to stay in this
    // scope until it has run.
    ClutterThumbnails::EntryPointer loaded;
    bool finished = false;
    ClutterThumbnails::load(photo, 32, true, [&](ClutterThumbnails::EntryPointer entry) {
        loaded = std::move(entry);
        finished = true;
    });
    // The answer needs a running event loop, so events are handled until the callback sets the
    // flag. The limit of 500 rounds turns a load that never answers into a failed ASSERT below
    // instead of a hanging test.
    for (int round = 0; round < 500 && !finished; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    ASSERT_TRUE(loaded);
    // Pointers are compared, not pixels: the cache must hand out the very entry that the load
    // delivered, under the same path, side and content flag.
    EXPECT_EQ(ClutterThumbnails::cached(photo, 32, true), loaded);
    ClutterThumbnailsTestAccess::reset();
    // After the reset the same request misses, even though this test still holds the entry. It
    // also leaves no picture behind for later tests.
    EXPECT_FALSE(ClutterThumbnails::cached(photo, 32, true));
}

// A PNG cut short, one with damaged image data and one with a damaged text chunk: the first two
// give no picture and one log line each, the third its picture; libpng writes nothing of its own
// to the error stream for any of them.
TEST(ClutterThumbnails, DamagedPngsLeaveNoLibpngTextOnTheErrorStream) {
    daziru::test::TempDir folder;
    QImage picture(120, 80, QImage::Format_RGB32);
    // Every pixel differs from its neighbours, so the picture compresses poorly and image data
    // makes up most of the file. The damage done from the middle onwards therefore lands in that
    // data and not in the header. The factors keep each colour in a byte: 119 * 2 is 238 and 79 *
    // 3 is 237.
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) picture.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    }
    const QString good = QString::fromStdString((folder / "good.png").string());
    ASSERT_TRUE(picture.save(good, "PNG"));
    const std::string bytes = daziru::test::readFile(folder / "good.png");
    // A text chunk whose check sum is wrong, placed after the image header.
    const std::string text = std::string("\0\0\0\x0ctEXtComment\0abc\xde\xad\xbe\xef", 24);
    // One damaged file: the name it is written under, its whole content, and whether decoding
    // should still give a picture.
    struct Case {
        const char* name;
        std::string bytes;
        bool shown;
    };
    std::string flipped = bytes;
    // Changes every 97th byte from the middle on; XOR with a value other than zero always alters
    // the byte. The loop stops before the last 20 bytes, which hold the 12 byte end chunk, so this
    // file is complete in length and damaged only inside, unlike the cut one.
    for (std::size_t i = flipped.size() / 2; i + 20 < flipped.size(); i += 97) flipped[i] ^= 0x3c;
    // The split at 33 falls right after the image header: 8 bytes of signature and 25 of the
    // header chunk (4 length, 4 type, 13 data, 4 check sum). PNG wants that chunk first, so extra
    // text may go in here at the earliest.
    const Case cases[] = {
        {"cut.png", bytes.substr(0, bytes.size() / 2), false},
        {"flipped.png", flipped, false},
        {"text.png", bytes.substr(0, 33) + text + bytes.substr(33), true},
    };
    // The capture has to exist before the first decode, or the lines logged for it would be lost
    // to the comparison below.
    daziru::platform::LogCapture log;
    std::vector<bool> shown;
    const std::string written = daziru::test::capturedErrorStream([&] {
        for (const Case& c : cases) {
            const fs::path path = folder / c.name;
            // The stream is a temporary and closes at the end of this statement, so all bytes are
            // on disk before decode opens the path in the next one.
            std::ofstream(path, std::ios::binary) << c.bytes;
            shown.push_back(!ClutterThumbnails::decode(QString::fromStdString(path.string()), 64).isNull());
        }
    });
    // Results were pushed in the order of the cases, so both share one index.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(shown[i], cases[i].shown) << cases[i].name;
    // Comparing the whole list checks three things at once: one line for each unreadable file, in
    // the order they were decoded, and none for the text chunk case.
    EXPECT_EQ(log.linesStartingWith("thumbnails:"),
              (std::vector<std::string>{
                  "thumbnails: cannot read " + (folder / "cut.png").string() + ": damaged PNG data",
                  "thumbnails: cannot read " + (folder / "flipped.png").string() + ": damaged PNG data"}));
    EXPECT_EQ(written.find("libpng"), std::string::npos) << written;
}

TEST(ClutterParts, TheCheckTurnsIntoALockWithItsTooltips) {
    ClutterListRig rig;
    const std::string keeper = rig.path("Documents/a.bin"), copy = rig.path("Desktop/a.bin");
    // Two photos in one group, the first inside a Photos library and marked so. Nothing is
    // suggested for removal, so no selection can come from the group itself.
    SimilarPhotoGroup photos;
    photos.photos = {{rig.path("Pictures/Photos Library.photoslibrary/1.jpg"), 0, 0, 10, {}, 0, true, {}},
                     {rig.path("Pictures/2.jpg"), 0, 0, 10, {}, 0, false, {}}};
    photos.best = photos.photos[0].url;
    photos.suggestedRemovals = {};
    // The lists go in as large files, duplicates, similar photos and downloads; nullopt stands for
    // those this test has no use for.
    ClutterModelTestAccess::fill(*rig.model, std::nullopt, std::vector{duplicates("h", 10, {keeper, copy})},
                                 std::vector{photos}, std::nullopt);
    EXPECT_EQ(ClutterCheck::tooltipKey(*rig.model, keeper), "");
    // With the copy selected, the keeper is the last of the two still left, and that alone turns
    // its check into a lock. Before this line the same path gave no tooltip.
    rig.model->toggleURL(copy);
    EXPECT_TRUE(ClutterCheck::isLocked(*rig.model, keeper));
    EXPECT_EQ(ClutterCheck::tooltipKey(*rig.model, keeper), "clutter.lastCopy");
    EXPECT_EQ(ClutterCheck::tooltipKey(*rig.model, copy), ""); // selected, so a mark
    // The library photo has its own tooltip without anything in its group being selected, so this
    // lock does not depend on the choices made above.
    EXPECT_EQ(ClutterCheck::tooltipKey(*rig.model, photos.photos[0].url), "clutter.photosLibrary");
}

TEST(ClutterParts, TheSuggestControlsTwoStates) {
    std::vector<bool> sent;
    // The control does not change its own state on a click; it only sends the wish. In the states
    // some and none it asks to select (true), in the state all to clear (false), which gives the
    // three values compared at the end.
    ClutterSuggestControl control(SelectionState::some, [&](bool select) { sent.push_back(select); });
    control.resize(control.sizeHint());
    EXPECT_EQ(control.titleKey(), "clutter.selectSuggested");
    control.click();
    control.setState(SelectionState::all);
    EXPECT_EQ(control.titleKey(), "selection.none");
    control.click();
    control.setState(SelectionState::none);
    control.click();
    EXPECT_EQ(sent, (std::vector<bool>{true, false, true}));
}

// The header's selection controls draw their mark and title inside the room their focus ring
// takes at the edge, so the ring round a control reached by Tab crosses neither.
TEST(ClutterParts, TheSelectionControlsLeaveRoomForTheirRing) {
    ClutterSuggestControl suggest(SelectionState::some, {});
    SelectAllControl all(SelectionState::some);
    // The casts give both entries one type, which the loop needs to deduce its list.
    for (QAbstractButton* control : {static_cast<QAbstractButton*>(&suggest), static_cast<QAbstractButton*>(&all)}) {
        control->resize(control->sizeHint());
        // The picture starts fully transparent and has one pixel per widget unit, so any alpha
        // found is the control's own drawing and its distance from the edge can be read off the
        // coordinates.
        QImage picture(control->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        control->render(&picture, {}, {}, QWidget::DrawChildren); // no window ground
        const int ring = 3;                                       // the ring's stroke and its antialiasing
        int drawn = 0, underRing = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) < 48) continue; // not the mark's faint glow
                ++drawn;
                // Counts what falls in the outer band of 3 pixels on each side. In a picture 100
                // wide these are the columns 0 to 2 and 97 to 99.
                if (x < ring || y < ring || x >= picture.width() - ring || y >= picture.height() - ring) ++underRing;
            }
        }
        // Without this a control that draws nothing would pass the check for the ring.
        EXPECT_GT(drawn, 0) << control->metaObject()->className();
        EXPECT_EQ(underRing, 0) << control->metaObject()->className() << " draws under its ring";
    }
}

TEST(ClutterDuplicatesTab, CopyRowsByKeeperLockAndSelection) {
    // The rig is declared before the tab in these tests, so it is destroyed after it: the tab
    // works on the rig's model by reference.
    ClutterListRig rig;
    const std::string keeper = rig.path("Documents/a.bin"), copy = rig.path("Desktop/a.bin");
    auto group = duplicates("h", 10, {keeper, copy});
    ClutterModelTestAccess::fill(*rig.model, std::nullopt, std::vector{group}, std::nullopt, std::nullopt);
    ClutterDuplicatesTab tab(*rig.model);
    tab.resize(700, 400);
    // Looks up the group in the model at each call, so the same two rows can be compared before
    // and after a choice.
    auto looks = [&] {
        const auto& shown = (*rig.model->duplicateGroups())[0];
        return std::pair{tab.look(shown, shown.files[0]), tab.look(shown, shown.files[1])};
    };
    // With nothing selected the keeper already has the taller row of 62, while the other copy has
    // the plain 44 and is drawn slightly faded.
    auto [kept, other] = looks();
    EXPECT_EQ(kept.height(), 62);
    EXPECT_EQ(other.height(), 44);
    EXPECT_DOUBLE_EQ(other.opacity(), 0.82);
    const double before = tab.cardHeight(0);

    rig.model->toggleURL(copy);
    std::tie(kept, other) = looks();
    EXPECT_TRUE(kept.locked);
    EXPECT_EQ(kept.height(), 62);
    EXPECT_TRUE(other.selected);
    EXPECT_DOUBLE_EQ(other.opacity(), 1.0);
    // Locking swaps what the keeper's row shows but not its height, which was 62 before, and the
    // selected copy stays at its height. The card therefore keeps its size and nothing below it
    // moves.
    EXPECT_EQ(tab.cardHeight(0), before);
    EXPECT_EQ(ClutterDuplicatesTab::keepReasonKey(daziru::clutter::KeepReason::tieBreak), "clutter.keepTie");

    // A click on the locked keeper changes nothing.
    vuzavo::testing::click(tab.viewport(), tab.copyRect(0, 0).center().toPoint());
    // The copy is still selected here, so accepting this click would have left the group with no
    // file at all.
    EXPECT_FALSE(rig.model->selection().isSelected(keeper));
    // The card's button selects the suggestions.
    rig.model->clearSelection();
    // The selection is emptied just before, since the copy was already selected by hand and the
    // check below would hold without the button doing anything.
    vuzavo::testing::click(tab.viewport(), tab.suggestRect(0).center().toPoint());
    EXPECT_TRUE(rig.model->selection().isSelected(copy));
}

TEST(ClutterLargeTab, KindChipsSearchAndLazyRows) {
    ClutterListRig rig;
    // Files 0 to 3 become videos and 4 to 9 documents. Each is one byte smaller than the one
    // before, so their order by size is clear, and those with an odd index count as opened.
    std::vector<daziru::clutter::ClutterFile> files;
    for (int index = 0; index < 10; ++index) {
        const bool video = index < 4;
        files.push_back(file(
            rig.path((video ? "Movies/clip" : "Documents/paper") + std::to_string(index) + (video ? ".mov" : ".pdf")),
            200'000'000 - index, video ? FileKind::video : FileKind::document, {ClutterReason::large}, index % 2));
    }
    // The search word goes into one video and one document, so a search over all kinds must find
    // exactly two rows.
    files[2].path = rig.path("Movies/holiday.mov");
    files[7].path = rig.path("Documents/holiday notes.pdf");
    ClutterModelTestAccess::fill(*rig.model, files, std::nullopt, std::nullopt, std::nullopt);
    ClutterLargeTab tab(*rig.model);
    tab.resize(800, 300);
    tab.show();

    // All kinds plus the two kinds present, no others.
    ASSERT_EQ(tab.kindChips()->itemCount(), 3);
    EXPECT_TRUE(static_cast<Chip*>(tab.kindChips()->item(0))->isSelected());
    EXPECT_EQ(static_cast<Chip*>(tab.kindChips()->item(1))->title(), "Videos");
    EXPECT_EQ(static_cast<Chip*>(tab.kindChips()->item(2))->title(), "Documents");
    EXPECT_EQ(tab.sizeChips()->itemCount(), 4);
    EXPECT_EQ(tab.ageChips()->itemCount(), 6);

    tab.search()->setText("holiday");
    ASSERT_EQ(tab.rows().size(), 2u);
    // rowAt must undo rowRect: the centre of row 1 leads back to row 1. The clicks below rely on
    // this.
    EXPECT_EQ(tab.list()->rowAt(tab.list()->rowRect(1).center()), 1);
    tab.search()->setText("");
    // Clearing the text brings back all ten rows at once, without events being handled in between,
    // so the kind filter further down starts from the full list.
    EXPECT_EQ(tab.rows().size(), 10u);

    // A 300 point high list paints only the rows in view.
    QCoreApplication::processEvents();
    // repaint draws immediately, after the pending layout and show events have been handled, so
    // the count read next belongs to this paint.
    tab.list()->viewport()->repaint();
    EXPECT_LE(tab.list()->paintedRows(), 5u);
    // The lower bound catches a list that paints nothing, which the upper bound alone would let
    // through.
    EXPECT_GE(tab.list()->paintedRows(), 3u);

    // The kind chip filters; a click on a row selects it.
    static_cast<Chip*>(tab.kindChips()->item(1))->click();
    EXPECT_EQ(tab.rows().size(), 4u);
    vuzavo::testing::click(tab.list()->viewport(), tab.list()->rowRect(0).center().toPoint());
    EXPECT_TRUE(rig.model->selection().isSelected(tab.rows()[0].path));

    // The local list matches the one given to the model. File 1 has an odd index and so was
    // opened; file 0 was not, and gets two lines with "Never opened" first.
    EXPECT_EQ(ClutterLargeTab::usageLines(files[1]).front().left(7), "Opened ");
    EXPECT_EQ(ClutterLargeTab::usageLines(files[0]).size(), 2);
    EXPECT_EQ(ClutterLargeTab::usageLines(files[0]).front(), "Never opened");
}

TEST(ClutterTabs, AChoiceRepaintsOnlyTheRowsAndCardsWhoseLookItChanged) {
    ClutterListRig rig;
    std::vector<daziru::clutter::ClutterFile> files;
    // Thirty rows are far more than 500 points show. The falling sizes keep the rows in the order
    // of this list, so row 1 of the tab is files[1] in the checks below.
    for (int index = 0; index < 30; ++index)
        files.push_back(largeFile(rig.path("Movies/clip " + std::to_string(index) + ".mov"), 900'000'000 - index));
    std::vector<daziru::clutter::DuplicateGroup> groups;
    // Each group has two copies, so selecting either one always locks the other.
    for (int index = 0; index < 12; ++index) {
        const std::string name = "photo " + std::to_string(index) + ".jpg";
        groups.push_back(duplicates("h" + std::to_string(index), 2'000'000,
                                    {rig.path("Pictures/" + name), rig.path("Desktop/" + name)}));
    }
    ClutterModelTestAccess::fill(*rig.model, files, groups, std::nullopt, std::nullopt);
    ClutterLargeTab large(*rig.model);
    ClutterDuplicatesTab cards(*rig.model);
    for (QWidget* tab : {static_cast<QWidget*>(&large), static_cast<QWidget*>(&cards)}) {
        tab->resize(800, 500);
        tab->show();
    }
    QCoreApplication::processEvents();
    // Returns how many rows or cards the last paint drew after a change. Both tabs are first
    // painted to start their picture loads, the loads are finished, and a second paint takes up
    // the updates they caused. Only then does the change run, and processEvents delivers the
    // repaint it asked for. Without this order a late thumbnail would be counted as part of the
    // change.
    auto afterwards = [&](auto& count, const std::function<void()>& change) {
        large.list()->viewport()->repaint();
        cards.viewport()->repaint();
        ClutterThumbnailsTestAccess::finishLoads(); // pictures that arrive now repaint their rows
        large.list()->viewport()->repaint();
        cards.viewport()->repaint();
        // These full paints set the counts well above 1, so a later result of 1 must come from a
        // new, small paint and not from an old count.
        EXPECT_GT(large.list()->paintedRows(), 3u);
        EXPECT_GT(cards.paintedCards(), 2u);
        change();
        QCoreApplication::processEvents();
        return count();
    };
    auto rows = [&] { return large.list()->paintedRows(); };
    auto painted = [&] { return cards.paintedCards(); };

    // One row clicked: that row; two rows of which one was chosen already: the other.
    EXPECT_EQ(afterwards(rows, [&] { rig.model->toggleURL(large.rows()[1].path); }), 1u);
    EXPECT_EQ(afterwards(rows, [&] { rig.model->setAll({files[0].path, files[1].path}, true); }), 1u);
    // A copy whose card keeps its height: that card; the keeper, which locks the other copy and
    // so grows its card: every card from there down.
    EXPECT_EQ(afterwards(painted, [&] { rig.model->toggleURL(groups[2].files[1].path); }), 1u);
    // A full paint gives the number of cards in view, which is what a change that moves everything
    // from the first card down should repaint.
    cards.viewport()->repaint();
    const std::size_t inView = cards.paintedCards();
    EXPECT_EQ(afterwards(painted, [&] { rig.model->toggleURL(groups[0].files[0].path); }), inView);
    EXPECT_TRUE(cards.look(groups[0], groups[0].files[1]).locked);
    // The second card has to start below the new bottom of the first, so the positions were worked
    // out again after the card grew.
    EXPECT_GT(cards.cardRect(1).top(), cards.cardRect(0).bottom());
    // A choice over every group at once (each keeper, which locks the other copy): the cards in
    // view repaint, and every card lower down grows too.
    rig.model->setAllShown(ClutterTab::duplicates, false);
    // The keepers are chosen, not the suggested copies, because this is the choice that changes
    // heights: the other copy gets a lock and with it the taller row. Earlier choices were cleared
    // just above, so every card starts from the same state.
    std::vector<std::string> keepers;
    for (const auto& group : groups) keepers.push_back(group.suggestedKeep);
    EXPECT_EQ(afterwards(painted, [&] { rig.model->setAll(keepers, true); }), inView);
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const auto first = cards.look(groups[index], groups[index].files[0]);
        const auto second = cards.look(groups[index], groups[index].files[1]);
        // Which of the two files is the keeper is not assumed; whichever it is must be selected
        // and the other locked.
        EXPECT_TRUE(first.keeper ? first.selected && second.locked : second.selected && first.locked) << index;
        // Both rows count at badge height, the keeper's and the newly locked one's. All twelve
        // cards are checked, those below the view too, since heights must be right even for cards
        // that were not painted.
        EXPECT_EQ(cards.cardHeight(index), ClutterDuplicatesTab::headerHeight + ClutterDuplicatesTab::bottomInset + 2 +
                                               2 * ClutterDuplicatesTab::badgeRowHeight)
            << index;
    }
}

TEST(ClutterTabs, EmptyFilteredAndFailedStates) {
    ClutterListRig rig;
    // An empty vector is a list that was gathered and held nothing, which the tabs show as empty.
    // The photos get nullopt, as no tab here uses them.
    ClutterModelTestAccess::fill(*rig.model, std::vector<daziru::clutter::ClutterFile>{},
                                 std::vector<daziru::clutter::DuplicateGroup>{}, std::nullopt,
                                 std::vector<daziru::clutter::DownloadItem>{});
    ClutterLargeTab large(*rig.model);
    ClutterDuplicatesTab duplicatesTab(*rig.model);
    ClutterDownloadsTab downloads(*rig.model);
    EXPECT_EQ(large.shows(), ClutterListTab::Shows::empty);
    // The tab itself is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the filters would appear once the tab does.
    EXPECT_FALSE(large.filters()->isVisibleTo(&large));
    EXPECT_EQ(duplicatesTab.shows(), ClutterDuplicatesTab::Shows::empty);
    ClutterModelTestAccess::setFailed(*rig.model, {ClutterTab::large, ClutterTab::duplicates, ClutterTab::downloads});
    // The tabs are refreshed by hand after the failure is set, and only then are their states
    // read.
    large.refresh();
    duplicatesTab.refresh();
    downloads.refresh();
    EXPECT_EQ(large.shows(), ClutterListTab::Shows::failed);
    EXPECT_EQ(duplicatesTab.shows(), ClutterDuplicatesTab::Shows::failed);
    EXPECT_EQ(downloads.shows(), ClutterListTab::Shows::failed);

    auto item = download(rig.path("Downloads/Tool.dmg"), 5'000'000, FileKind::diskImage, daysAgo(3));
    EXPECT_EQ(ClutterDownloadsTab::detailLine(item), "Disk Images · Added 3 days ago");
    // A folder is named as such instead of by its kind, and without a date the line ends there,
    // with no separator left over.
    auto folder = download(rig.path("Downloads/unpacked"), 10, FileKind::other, std::nullopt, true);
    EXPECT_EQ(ClutterDownloadsTab::detailLine(folder), "Folder");
}

TEST(ClutterTabs, ReviewPictures) {
    ClutterListRig rig;
    // Real pictures for a few rows, so thumbnails show.
    auto writeImage = [&](const std::string& relative, QColor colour) {
        const std::string path = rig.path(relative);
        // QImage::save does not create folders, so the parent has to exist first.
        fs::create_directories(fs::path(path).parent_path());
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.setBrush(QColor(255, 255, 255, 160));
        // The circle sits in the middle of the 320 by 200 picture, at 100 + 60 = 160 and 40 + 60 =
        // 100, so a crop that is off centre is easy to see in the review.
        painter.drawEllipse(QRect(100, 40, 120, 120));
        // The painter has to be finished before the image it draws on is saved.
        painter.end();
        image.save(QString::fromStdString(path), "PNG");
        return path;
    };
    // The sizes are made up and have nothing to do with the small PNG on disk. The rows cover a
    // very long name, opened and never opened files, and one or two reasons.
    std::vector<daziru::clutter::ClutterFile> files = {
        file(rig.path("Movies/Holiday in the mountains 2019, the long cut with every outtake.mov"), 4'200'000'000,
             FileKind::video, {ClutterReason::large, ClutterReason::old}, false),
        file(writeImage("Pictures/panorama.png", QColor(40, 120, 200)), 320'000'000, FileKind::image,
             {ClutterReason::large}, true),
        file(rig.path("Documents/archive/backup-2021.zip"), 180'000'000, FileKind::archive,
             {ClutterReason::large, ClutterReason::old}, true),
        file(rig.path("Music/live set.flac"), 45'000'000, FileKind::audio, {ClutterReason::old}, false),
    };
    // One row goes without a modification date, so the pictures show that case too.
    files[3].modificationDate.reset();
    fs::create_directories(rig.path("Downloads/unpacked sources"));
    auto installed = download(rig.path("Downloads/Foo Editor 2.1.dmg"), 182'000'000, FileKind::diskImage, daysAgo(200));
    installed.installerStatus =
        InstallerStatus::installed(rig.path("Applications/Foo Editor.app"), daziru::clutter::InstallerMatch::fileName);
    auto cloud = download(rig.path("Downloads/Setup Tool.pkg"), 0, FileKind::installer, daysAgo(20));
    // The cloud item has a size of 0 and carries the same installer status as the disk image, so
    // the review shows that status on a local and on a cloud only row.
    cloud.isCloudOnly = true;
    cloud.installerStatus = installed.installerStatus;
    std::vector<daziru::clutter::DownloadItem> items = {
        installed, download(rig.path("Downloads/unpacked sources"), 95'000'000, FileKind::other, daysAgo(90), true),
        cloud, download(rig.path("Downloads/notes.txt"), 4'000, FileKind::document)};
    // Only the first copy exists on disk, so one row can show a real picture while the other two
    // have to do without.
    auto group = duplicates("h1", 24'000'000,
                            {writeImage("Pictures/beach.png", QColor(230, 150, 60)), rig.path("Desktop/beach copy.png"),
                             rig.path("Downloads/beach (1).png")});
    // The first copy gets the oldest dates, in line with the older creation date given below as a
    // reason to keep it.
    group.files[0].creationDate = daysAgo(900);
    group.files[0].modificationDate = daysAgo(800);
    group.files[1].modificationDate = daysAgo(30);
    group.keepReasons = {daziru::clutter::KeepReason::preferredLocation,
                         daziru::clutter::KeepReason::olderCreationDate};
    auto pair = duplicates("h2", 3'000'000, {rig.path("Documents/report.pdf"), rig.path("Desktop/report copy.pdf")});
    pair.keepReasons = {daziru::clutter::KeepReason::tieBreak};
    ClutterModelTestAccess::fill(*rig.model, files, std::vector{group, pair}, std::nullopt, items);
    // One choice for each tab, made before the tabs are built, so they must pick up an existing
    // selection. Choosing the report's copy also puts the lock on the other file of that pair.
    rig.model->toggleURL(files[0].path);
    rig.model->toggleURL(rig.path("Desktop/report copy.pdf"));
    rig.model->toggleURL(rig.path("Downloads/unpacked sources"));

    ClutterLargeTab large(*rig.model);
    large.resize(820, 460);
    ClutterDownloadsTab downloadsTab(*rig.model);
    downloadsTab.resize(820, 420);
    ClutterDuplicatesTab duplicatesTab(*rig.model);
    duplicatesTab.resize(820, 560);
    // This first rendering is thrown away: painting is what asks for the thumbnails, settle lets
    // them arrive, and only the pictures taken after that are saved.
    for (QWidget* widget : std::initializer_list<QWidget*>{&large, &downloadsTab, &duplicatesTab}) {
        widget->show();
        onNight(*widget);
    }
    settle();
    saveReview(onNight(large), "large");
    saveReview(onNight(downloadsTab), "downloads");
    saveReview(onNight(duplicatesTab), "duplicates");

    rig.model->setLargeSearch("nothing matches this");
    settle();
    saveReview(onNight(large), "large-filtered");
    // The search belongs to the model, not to the tab, so it is cleared again to leave the model
    // unfiltered.
    rig.model->setLargeSearch("");

    // A second rig keeps the empty lists away from the first model, whose tabs are still alive.
    ClutterListRig emptyRig;
    ClutterModelTestAccess::fill(*emptyRig.model, std::vector<daziru::clutter::ClutterFile>{},
                                 std::vector<daziru::clutter::DuplicateGroup>{}, std::nullopt, std::nullopt);
    ClutterLargeTab empty(*emptyRig.model);
    empty.resize(600, 300);
    // This tab is never shown; render draws a hidden widget as well.
    saveReview(onNight(empty), "empty");
    ClutterModelTestAccess::setFailed(*emptyRig.model, {ClutterTab::large});
    // The same tab is used again, so the picture also shows that going from empty to failed leaves
    // nothing of the former state behind.
    empty.refresh();
    saveReview(onNight(empty), "failed");
}
