/*
 * Checks what a clutter model derives from result lists that are put into it directly, so no scan
 * has to run. A rig supplies the model, and a fill stores four optional lists and rebuilds the
 * selection index, after which the tests read either that index or the filtered and sorted lists.
 * Filters are set one by one through the model's setters and stay set until changed, so the
 * table-driven tests set the full combination for each row. The last two tests cover when a change
 * is notified, and how a compared photo group is found again by its best photo.
 */
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterFile;
using daziru::clutter::ClutterReason;
using daziru::clutter::DownloadItem;
using daziru::clutter::FileKind;
using daziru::clutter::UsageDateSource;

namespace {

// Keeps the order of the list, so a comparison with the result checks the order as well as the
// contents.
std::vector<std::string> pathsOf(const std::vector<ClutterFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.path);
    return paths;
}

// Takes the part after the last slash. A URL without a slash comes out whole, since rfind gives
// npos and adding 1 wraps to 0; one that ends in a slash would give an empty name.
std::vector<std::string> namesOf(const std::vector<DownloadItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.url.substr(item.url.rfind('/') + 1));
    return names;
}

// The first path becomes the best photo, so paths must not be empty. The library argument is the
// index of the photo that lies in the photos library; that one and the best photo are left out of
// the suggested removals. With three paths and library 1, just the path at index 2 is suggested.
SimilarPhotoGroup photoGroup(std::vector<std::string> paths, std::int64_t size,
                             std::optional<std::size_t> library = {}) {
    SimilarPhotoGroup group;
    group.best = paths.front();
    for (std::size_t index = 0; index < paths.size(); ++index) {
        SimilarPhoto photo;
        photo.url = paths[index];
        photo.fileSize = size;
        // An empty library compares unequal to every index, so without one no photo is marked.
        photo.isInPhotosLibrary = library == index;
        group.photos.push_back(photo);
        if (index > 0 && library != index) group.suggestedRemovals.push_back(paths[index]);
    }
    return group;
}

} // namespace

// The lists overlap here: big.mov is both large and a duplicate, and the unpacked folder holds a
// copy from a duplicate group and a photo from a photo group. The expectations fix which list wins
// for a path.
TEST(ClutterLists, TheIndexAnswersPerPath) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    auto old = largeFile(p("Movies/old.mov"), 50, FileKind::video, 400);
    old.reasons = {ClutterReason::old};
    // Old as well, but also large and with its last use taken from spotlight. It is expected to be
    // missing from ageSensitive, where old.mov, with old as its one reason, stands alone.
    auto oldSpotlight = largeFile(p("Movies/seen.mov"), 60, FileKind::video, 400);
    oldSpotlight.reasons = {ClutterReason::old, ClutterReason::large};
    oldSpotlight.lastUsedSource = UsageDateSource::spotlight;
    // The large file is also a duplicate copy, with another size recorded by the duplicate finder.
    ClutterModelTestAccess::fill(
        *rig.model, std::vector{largeFile(p("Movies/big.mov"), 900), old, oldSpotlight},
        std::vector{duplicates("h1", 800, {p("Documents/big.mov"), p("Movies/big.mov")}),
                    duplicates("h2", 10, {p("Documents/a.bin"), p("Downloads/unpacked/a.bin")})},
        std::vector{photoGroup({p("Pictures/one.jpg"), p("Pictures/Photos Library.photoslibrary/two.jpg"),
                                p("Downloads/unpacked/three.jpg")},
                               70, 1)},
        std::vector{download(p("Downloads/unpacked/"), 300, FileKind::other, {}, true),
                    download(p("Downloads/unpacked-2"), 40, FileKind::other, {}, true),
                    download(p("Downloads/setup.dmg"), 20, FileKind::diskImage)});
    const auto& model = *rig.model;

    // The large list decides: the size is 900, not the 800 of the duplicate group, and the tab is
    // large. The other copy is in no list but the duplicates, so it belongs to that tab.
    EXPECT_EQ(model.selection().sizes().at(p("Movies/big.mov")), 900);
    EXPECT_EQ(model.selection().membership().at(p("Movies/big.mov")), ClutterTab::large);
    EXPECT_EQ(model.selection().membership().at(p("Documents/big.mov")), ClutterTab::duplicates);
    // Belonging to the large tab does not take a path out of its duplicate group; the whole group
    // stays reachable from it, the copy to keep included.
    EXPECT_EQ(model.selection().groupsOf().at(p("Movies/big.mov")),
              (std::vector<std::vector<std::string>>{{p("Documents/big.mov"), p("Movies/big.mov")}}));
    // The best photo is indexed too, although it is not a suggested removal.
    EXPECT_EQ(model.selection().membership().at(p("Pictures/one.jpg")), ClutterTab::photos);
    EXPECT_EQ(model.selection().sizes().at(p("Pictures/one.jpg")), 70);
    EXPECT_EQ(model.selection().libraryPaths(),
              std::set<std::string>{p("Pictures/Photos Library.photoslibrary/two.jpg")});
    EXPECT_EQ(model.selection().ageSensitive(), std::set<std::string>{p("Movies/old.mov")});

    // A folder URL with a trailing slash is keyed without it.
    EXPECT_EQ(model.selection().folders(), (std::set<std::string>{p("Downloads/unpacked"), p("Downloads/unpacked-2")}));
    EXPECT_EQ(model.selection().sizes().at(p("Downloads/unpacked")), 300);
    // A plain file in Downloads gets its tab like the folders do, but is not counted among them
    // above.
    EXPECT_EQ(model.selection().membership().at(p("Downloads/setup.dmg")), ClutterTab::downloads);
    // The folder takes the groups of its contents, duplicates before photos; its sibling whose name
    // only begins the same takes none.
    EXPECT_EQ(model.selection().folderGroups().at(p("Downloads/unpacked")),
              (std::vector<std::vector<std::string>>{{p("Documents/a.bin"), p("Downloads/unpacked/a.bin")},
                                                     {p("Pictures/one.jpg"),
                                                      p("Pictures/Photos Library.photoslibrary/two.jpg"),
                                                      p("Downloads/unpacked/three.jpg")}}));
    EXPECT_FALSE(model.selection().folderGroups().contains(p("Downloads/unpacked-2")));
}

// A file must pass every filter that is set. The results keep the order of the list given here,
// which runs from the largest file to the smallest.
TEST(ClutterLists, TheLargeFilesFilters) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    ClutterModelTestAccess::fill(
        *rig.model,
        std::vector{largeFile(p("Movies/Holiday/Beach.mov"), 1'500'000'000, FileKind::video, 100),
                    largeFile(p("Music/set.flac"), 600'000'000, FileKind::audio, 400),
                    largeFile(p("Movies/clip.mov"), 200'000'000, FileKind::video),
                    largeFile(p("Documents/scan.pdf"), 20'000'000, FileKind::document, 800)},
        std::vector<daziru::clutter::DuplicateGroup>{}, std::nullopt, std::vector<DownloadItem>{});
    auto& model = *rig.model;
    // The filters a new model starts with hide nothing.
    EXPECT_EQ(model.visibleLarge().size(), 4u);

    // One row of the table. An empty kind lets every kind through, and the name is printed when
    // the row fails.
    struct Case {
        const char* name;
        std::optional<FileKind> kind;
        ClutterSizeFilter size;
        ClutterAgeFilter age;
        std::string search;
        std::vector<std::string> expected;
    };
    // The age rows follow from the unused days above: months3 keeps 100, 400 and 800 days, year1
    // drops the 100. By size, mb500 stands for 500,000,000 bytes, so 600,000,000 stays and
    // 200,000,000 goes. Spaces and tabs around a search are trimmed, but the line break in the
    // last row is not, so that row matches no path.
    const Case cases[] = {
        {"kind",
         FileKind::video,
         ClutterSizeFilter::any,
         ClutterAgeFilter::any,
         "",
         {p("Movies/Holiday/Beach.mov"), p("Movies/clip.mov")}},
        {"size at least",
         std::nullopt,
         ClutterSizeFilter::mb500,
         ClutterAgeFilter::any,
         "",
         {p("Movies/Holiday/Beach.mov"), p("Music/set.flac")}},
        // A file without a last-use date is hidden by any age filter.
        {"age",
         std::nullopt,
         ClutterSizeFilter::any,
         ClutterAgeFilter::months3,
         "",
         {p("Movies/Holiday/Beach.mov"), p("Music/set.flac"), p("Documents/scan.pdf")}},
        {"older age",
         std::nullopt,
         ClutterSizeFilter::any,
         ClutterAgeFilter::year1,
         "",
         {p("Music/set.flac"), p("Documents/scan.pdf")}},
        // Across the slash between a folder and a file, ignoring case, trimmed.
        {"search",
         std::nullopt,
         ClutterSizeFilter::any,
         ClutterAgeFilter::any,
         " \tholiday/bEACH ",
         {p("Movies/Holiday/Beach.mov")}},
        {"home written as tilde",
         std::nullopt,
         ClutterSizeFilter::any,
         ClutterAgeFilter::any,
         "~/mu",
         {p("Music/set.flac")}},
        {"blank search",
         std::nullopt,
         ClutterSizeFilter::any,
         ClutterAgeFilter::any,
         "   ",
         {p("Movies/Holiday/Beach.mov"), p("Music/set.flac"), p("Movies/clip.mov"), p("Documents/scan.pdf")}},
        {"the home's own path is not searched",
         std::nullopt,
         ClutterSizeFilter::any,
         ClutterAgeFilter::any,
         rig.home.str(),
         {}},
        {"all together",
         FileKind::video,
         ClutterSizeFilter::gb1,
         ClutterAgeFilter::months3,
         "beach",
         {p("Movies/Holiday/Beach.mov")}},
        {"line break kept", std::nullopt, ClutterSizeFilter::any, ClutterAgeFilter::any, "set\n", {}},
    };
    // Each setter changes one filter, so all four are called to leave nothing over from the row
    // before. The last row hides every file, which makes the check of the kinds after the loop
    // independent of what is visible.
    for (const auto& c : cases) {
        model.setLargeKind(c.kind);
        model.setLargeSize(c.size);
        model.setLargeAge(c.age);
        model.setLargeSearch(c.search);
        EXPECT_EQ(pathsOf(model.visibleLarge()), c.expected) << c.name;
    }
    // The chips offer every kind of the whole list, in the kinds' order, whatever the filters hide.
    EXPECT_EQ(model.largeKinds(), (std::vector<FileKind>{FileKind::video, FileKind::audio, FileKind::document}));
}

// Kind and age decide which items are shown, the sort decides their order. The sizes fall strictly
// from 900 to 100, so the order by size is the order given here.
TEST(ClutterLists, TheDownloadsFiltersAndSorts) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path("Downloads/" + std::string(relative)); };
    // Taken once and shared. daysAgo reads the clock on each call, so two calls could give
    // slightly different dates, and Beta.pkg and alpha.dmg would no longer tie.
    auto same = daysAgo(40);
    // In the reviewer's order: largest first.
    ClutterModelTestAccess::fill(*rig.model, std::vector<ClutterFile>{}, std::vector<daziru::clutter::DuplicateGroup>{},
                                 std::nullopt,
                                 std::vector{download(p("movie.zip"), 900, FileKind::archive, daysAgo(10)),
                                             download(p("undated.dmg"), 800, FileKind::diskImage),
                                             download(p("Beta.pkg"), 700, FileKind::installer, same),
                                             download(p("alpha.dmg"), 600, FileKind::diskImage, same),
                                             download(p("ancient.pdf"), 500, FileKind::document, daysAgo(400)),
                                             download(p("also undated"), 100, FileKind::other)});
    auto& model = *rig.model;

    struct Case {
        const char* name;
        std::optional<FileKind> kind;
        ClutterAgeFilter age;
        ClutterDownloadSort sort;
        std::vector<std::string> expected;
    };
    // month1 keeps the items of 40 and 400 days and drops movie.zip at 10 days. years2 with the
    // archive kind leaves nothing, because that same movie.zip is the one archive. A comparison by
    // character code would put the capital B of Beta.pkg before alpha.dmg.
    const Case cases[] = {
        // Oldest first, equal dates by name ignoring case; undated last, by name among themselves.
        {"by age",
         std::nullopt,
         ClutterAgeFilter::any,
         ClutterDownloadSort::age,
         {"ancient.pdf", "alpha.dmg", "Beta.pkg", "movie.zip", "also undated", "undated.dmg"}},
        {"by size",
         std::nullopt,
         ClutterAgeFilter::any,
         ClutterDownloadSort::size,
         {"movie.zip", "undated.dmg", "Beta.pkg", "alpha.dmg", "ancient.pdf", "also undated"}},
        {"kind", FileKind::diskImage, ClutterAgeFilter::any, ClutterDownloadSort::age, {"alpha.dmg", "undated.dmg"}},
        {"age hides the undated",
         std::nullopt,
         ClutterAgeFilter::month1,
         ClutterDownloadSort::size,
         {"Beta.pkg", "alpha.dmg", "ancient.pdf"}},
        {"nothing that old", FileKind::archive, ClutterAgeFilter::years2, ClutterDownloadSort::age, {}},
    };
    for (const auto& c : cases) {
        model.setDownloadsKind(c.kind);
        model.setDownloadsAge(c.age);
        model.setDownloadsSort(c.sort);
        EXPECT_EQ(namesOf(model.visibleDownloads()), c.expected) << c.name;
    }
    // Each kind is offered once, though two items are disk images, and the filters of the last
    // row, which show nothing, do not shorten the list.
    EXPECT_EQ(model.downloadKinds(), (std::vector<FileKind>{FileKind::archive, FileKind::diskImage, FileKind::installer,
                                                            FileKind::document, FileKind::other}));
}

// A setter notifies when the value differs from the one held, and the animation passed with it can
// be read from the model afterwards.
TEST(ClutterLists, FilterChangesPublishOnceWithTheirAnimation) {
    ClutterListRig rig;
    auto& model = *rig.model;
    int changes = 0;
    // The connection has no receiver object, so the lambda runs directly inside the emit and the
    // counter is up to date as soon as a setter returns.
    QObject::connect(&model, &ClutterModel::changed, [&] { ++changes; });
    model.setLargeKind(FileKind::video, Animation::spring(0.25, 0.85));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.animation(), Animation::spring(0.25, 0.85));
    model.setLargeKind(FileKind::video, Animation::spring(0.25, 0.85)); // the same value notifies nobody
    // Age is the sort a new model starts with, so setting it is no change either.
    model.setDownloadsSort(ClutterDownloadSort::age);
    EXPECT_EQ(changes, 1);
    // No animation is passed here, and the one left by the change of kind is cleared rather than
    // reused.
    model.setLargeSearch("x");
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(model.animation());
    // Without lists there is nothing to show and no kind to offer.
    EXPECT_TRUE(model.visibleLarge().empty());
    EXPECT_TRUE(model.visibleDownloads().empty());
    EXPECT_TRUE(model.largeKinds().empty());
}

// The compared group is remembered by the path of its best photo and not by the pointer passed in,
// so the ID can be set before any groups arrive and is matched against them once they do.
TEST(ClutterLists, TheComparedGroupFollowsThePhotoGroups) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    auto first = photoGroup({p("Pictures/a1.jpg"), p("Pictures/a2.jpg")}, 100);
    auto second = photoGroup({p("Pictures/b1.jpg"), p("Pictures/b2.jpg")}, 100);
    auto& model = *rig.model;
    model.compare(&second);
    EXPECT_EQ(model.comparedID(), p("Pictures/b1.jpg"));
    EXPECT_EQ(model.comparedGroup(), nullptr); // no photo groups yet
    EXPECT_EQ(model.animation(), Animation::spring(0.4, 0.85));

    ClutterModelTestAccess::fill(model, std::nullopt, std::nullopt, std::vector{first, second}, std::nullopt);
    ASSERT_NE(model.comparedGroup(), nullptr);
    // Compared by value: the groups were copied into the model, so the one found is not the local
    // object.
    EXPECT_EQ(*model.comparedGroup(), second);

    // The groups were replaced and no group has that best photo any more.
    ClutterModelTestAccess::setPhotoGroups(model, {first});
    EXPECT_EQ(model.comparedGroup(), nullptr);
    // Null ends the comparison and clears the ID.
    model.compare(nullptr);
    EXPECT_FALSE(model.comparedID());
}
