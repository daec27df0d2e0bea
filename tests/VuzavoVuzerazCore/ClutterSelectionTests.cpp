#include "DaziruPlatform/Log.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterFile;
using daziru::clutter::DownloadItem;
using daziru::clutter::DuplicateGroup;
using daziru::clutter::FileKind;

namespace {

std::set<std::string> asSet(std::vector<std::string> paths) { return {paths.begin(), paths.end()}; }

SimilarPhoto photo(std::string url, bool library = false) {
    SimilarPhoto photo;
    photo.url = std::move(url);
    photo.fileSize = 3'000'000;
    photo.isInPhotosLibrary = library;
    return photo;
}

} // namespace

TEST(ClutterSelection, TheLastCopyOfADuplicateGroupStays) {
    ClutterListRig rig;
    daziru::platform::LogCapture log;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    const std::string keep = p("Documents/a.bin"), copy1 = p("Desktop/a.bin"), copy2 = p("Downloads/a.bin");
    auto group = duplicates("h", 5'000'000, {keep, copy1, copy2});
    ClutterModelTestAccess::fill(*rig.model, std::vector<ClutterFile>{}, std::vector{group}, std::nullopt,
                                 std::vector<DownloadItem>{});
    auto& model = *rig.model;
    std::vector<std::string> members = {keep, copy1, copy2};

    model.setAll(group.suggestedRemovals, true);
    EXPECT_EQ(model.selection().paths(), asSet({copy1, copy2}));
    EXPECT_EQ(rig.haptics, 1);
    EXPECT_FALSE(model.selection().isSelected(keep));
    EXPECT_FALSE(model.selection().canSelect(keep));
    EXPECT_FALSE(model.selection().libraryPaths().contains(keep)); // so the lock reads as the last copy
    EXPECT_EQ(model.selection().state(members), SelectionState::all);
    EXPECT_EQ(model.selection().bytes(), 10'000'000);
    // Once read, the figure follows each choice.
    model.toggle(copy1);
    EXPECT_EQ(model.selection().bytes(), 5'000'000);
    model.toggle(copy1);
    EXPECT_EQ(model.selection().bytes(), 10'000'000);

    int changes = 0;
    QObject::connect(&model, &ClutterModel::changed, [&] { ++changes; });
    model.toggle(keep);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(
        log.linesStartingWith("clutter: "),
        std::vector<std::string>{"clutter: refused to select ~/Documents/a.bin (last copy stays, or Photos library)"});

    // Deselecting a copy unlocks the keeper; selecting it then locks the copy.
    model.toggleURL(copy1 + "/");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.animation(), Animation::spring(0.2, 0.85));
    EXPECT_EQ(rig.haptics, 2);
    EXPECT_EQ(model.selection().state(members), SelectionState::some);
    EXPECT_TRUE(model.selection().canSelect(keep));
    model.toggle(keep);
    EXPECT_EQ(model.selection().paths(), asSet({keep, copy2}));
    EXPECT_FALSE(model.selection().canSelect(copy1));

    // All three at once: the first two in list order, the last stays without a line.
    model.clearSelection();
    EXPECT_EQ(model.selection().state(members), SelectionState::none);
    model.setAll(members, true);
    EXPECT_EQ(model.selection().paths(), asSet({keep, copy1}));
    EXPECT_EQ(log.linesStartingWith("clutter: ").size(), 1u);
    model.setAll(members, false);
    EXPECT_TRUE(model.selection().paths().empty());
}

TEST(ClutterSelection, PhotosLibraryPhotosAreNeverSelected) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    const std::string library = p("Pictures/Photos Library.photoslibrary/originals/1.heic");
    const std::string a = p("Pictures/a.jpg"), b = p("Desktop/b.jpg");
    SimilarPhotoGroup group{{photo(a), photo(library, true), photo(b)}, a, {}, {b}};
    ClutterModelTestAccess::fill(*rig.model, std::nullopt, std::nullopt, std::vector{group}, std::nullopt);
    auto& model = *rig.model;
    std::vector<std::string> members = {a, library, b};

    // The library photo counts as the member that stays, so both others can go.
    model.setAll(members, true);
    EXPECT_EQ(model.selection().paths(), asSet({a, b}));
    EXPECT_FALSE(model.selection().canSelect(library));
    EXPECT_TRUE(model.selection().libraryPaths().contains(library));
    EXPECT_EQ(model.selection().state(members), SelectionState::all);

    model.keepOnly(group.photos[0], group);
    EXPECT_EQ(model.selection().paths(), asSet({b}));
    EXPECT_EQ(model.selection().state(members), SelectionState::some);
    model.keepOnly(group.photos[2], group);
    EXPECT_EQ(model.selection().paths(), asSet({a}));
    model.keepOnly(group.photos[1], group); // keeping the library photo selects both others
    EXPECT_EQ(model.selection().paths(), asSet({a, b}));

    // A path inside a Photos library is locked even when the index does not mark it.
    const std::string stray = p("Pictures/Old.PhotosLibrary/x.jpg");
    ClutterModelTestAccess::fill(model, std::vector{largeFile(stray, 200'000'000)}, std::nullopt, std::vector{group},
                                 std::nullopt);
    EXPECT_FALSE(model.selection().canSelect(stray));
}

TEST(ClutterSelection, ASelectedDownloadsFolderCoversItsContents) {
    ClutterListRig rig;
    daziru::platform::LogCapture log;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    const std::string folder = p("Downloads/unpacked"), sibling = p("Downloads/unpacked-2");
    const std::string inside = p("Downloads/unpacked/disk.iso"), copyInside = p("Downloads/unpacked/a.bin");
    const std::string copyOutside = p("Documents/a.bin"), siblingCopy = p("Downloads/unpacked-2/a.bin");
    ClutterModelTestAccess::fill(*rig.model, std::vector{largeFile(inside, 700'000'000)},
                                 std::vector{duplicates("h", 2'000'000, {copyOutside, copyInside}),
                                             duplicates("s", 3'000'000, {p("Documents/s.bin"), siblingCopy})},
                                 std::nullopt,
                                 std::vector{download(folder, 900'000'000, FileKind::other, {}, true),
                                             download(sibling, 10'000'000, FileKind::other, {}, true)});
    auto& model = *rig.model;

    // With the copy outside selected, the folder would take the last copy with it.
    model.toggle(copyOutside);
    EXPECT_FALSE(model.selection().canSelect(folder));
    EXPECT_TRUE(model.selection().canSelect(sibling)); // a sibling sharing the name's start takes none of those groups
    model.toggle(copyOutside);

    model.toggle(inside);
    model.toggle(folder);
    EXPECT_EQ(model.selection().selectedFolders(), std::vector<std::string>{folder});
    for (const auto& path : {folder, inside, copyInside}) EXPECT_TRUE(model.selection().isSelected(path)) << path;
    EXPECT_FALSE(model.selection().isSelected(sibling));
    EXPECT_FALSE(model.selection().isSelected(siblingCopy));
    EXPECT_EQ(model.selection().removable(), std::vector<std::string>{folder});
    EXPECT_EQ(model.selection().bytes(), 900'000'000);
    // Its copy inside is gone with the folder, so the copy outside is the last one.
    EXPECT_FALSE(model.selection().canSelect(copyOutside));
    EXPECT_EQ(model.selection().state({copyOutside, copyInside}), SelectionState::all);

    // A file covered only through the folder does not toggle, and nothing is logged.
    int changes = 0;
    QObject::connect(&model, &ClutterModel::changed, [&] { ++changes; });
    model.toggle(copyInside);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.linesStartingWith("clutter: ").empty());
    // Deselecting its contents leaves them covered; deselecting the folder uncovers them.
    model.setAll({inside}, false);
    EXPECT_TRUE(model.selection().isSelected(inside));
    model.toggle(folder);
    EXPECT_TRUE(model.selection().selectedFolders().empty());
    EXPECT_FALSE(model.selection().isSelected(copyInside));
    EXPECT_TRUE(model.selection().paths().empty());

    // A folder selected as part of a replaced selection covers just the same.
    model.setAll({folder, inside}, true);
    EXPECT_EQ(model.selection().paths(), asSet({folder}));
    EXPECT_EQ(model.selection().selectedFolders(), std::vector<std::string>{folder});
}

TEST(ClutterSelection, OnlyListedPathsCanBeSelected) {
    ClutterListRig rig;
    daziru::platform::LogCapture log;
    auto& model = *rig.model;
    const std::string listed = rig.path("Movies/big.mov"), unlisted = rig.path("Movies/other.mov");
    ClutterModelTestAccess::fill(model, std::vector{largeFile(listed, 200'000'000)}, std::nullopt, std::nullopt,
                                 std::nullopt);

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"toggle", [&] { model.toggle(unlisted); }},
        {"toggle a view's item", [&] { model.toggleURL(unlisted); }},
        {"select all", [&] { model.setAll({unlisted}, true); }},
        {"keep only",
         [&] {
             model.keepOnly(photo(listed), SimilarPhotoGroup{{photo(listed), photo(unlisted)}, listed, {}, {}});
         }},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_FALSE(model.selection().isSelected(unlisted)) << c.name;
        EXPECT_TRUE(model.selection().paths().empty()) << c.name;
    }
    EXPECT_EQ(log.linesStartingWith("clutter: refused to select ").size(), 2u);
    EXPECT_EQ(model.selection().state({}), SelectionState::none);
    EXPECT_EQ(model.selection().state({unlisted}), SelectionState::none);

    // A selected path stays selected when the lists no longer hold it, and is still counted.
    model.toggle(listed);
    ClutterModelTestAccess::fill(model, std::vector<ClutterFile>{}, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(model.selection().removable(), std::vector<std::string>{listed});
    EXPECT_TRUE(!model.selection().isEmpty());
    EXPECT_EQ(model.selection().bytes(), 0);
    // The list sets' tri-state with only a covered member.
    EXPECT_EQ(model.selection().state({listed}), SelectionState::all);
}

TEST(ClutterSelection, SelectAllShownTakesTheTabsRowsAndChoicesOutliveTheLists) {
    ClutterListRig rig;
    auto& model = *rig.model;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    const std::string small = p("Movies/small.mov"), mid = p("Movies/mid.mov"), big = p("Movies/big.mov");
    const std::string keep = p("Documents/a.bin"), copy = p("Desktop/a.bin");
    const std::string older = p("Downloads/old.dmg"), newer = p("Downloads/new.zip");
    auto large = std::vector{largeFile(small, 200'000'000), largeFile(mid, 600'000'000), largeFile(big, 1'200'000'000)};
    auto groups = std::vector{duplicates("h", 5'000'000, {keep, copy})};
    auto items = std::vector{download(newer, 30'000'000, FileKind::other, daysAgo(3)),
                             download(older, 20'000'000, FileKind::other, daysAgo(90))};
    ClutterModelTestAccess::fill(model, large, groups, std::nullopt, items);

    // Only the rows the filter shows, in every tab's own terms.
    model.setLargeSize(ClutterSizeFilter::mb500);
    model.setAllShown(ClutterTab::large, true);
    EXPECT_EQ(model.selection().paths(), asSet({mid, big}));
    EXPECT_EQ(model.shownSelectionState(ClutterTab::large), SelectionState::all);
    EXPECT_EQ(model.selection().bytes(), 1'800'000'000);
    model.setAllShown(ClutterTab::duplicates, true);
    EXPECT_EQ(model.selection().paths(), asSet({mid, big, copy}));
    EXPECT_EQ(model.shownSelectionState(ClutterTab::duplicates), SelectionState::all);
    model.toggle(copy);
    model.toggle(keep);
    model.setAllShown(ClutterTab::duplicates, false); // every member, the keeper too
    model.setAllShown(ClutterTab::downloads, true);   // sorted by age: the indices follow the rows
    EXPECT_EQ(model.selection().paths(), asSet({mid, big, older, newer}));
    EXPECT_EQ(rig.haptics, 4); // one per select-all

    // A choice whose path leaves the lists stays and weighs nothing; back in the lists, it counts.
    ClutterModelTestAccess::fill(model, std::vector{large[0], large[2]}, groups, std::nullopt, items);
    EXPECT_TRUE(model.selection().isSelected(mid));
    EXPECT_EQ(model.selection().bytes(), 1'250'000'000);
    model.setAllShown(ClutterTab::large, false);
    EXPECT_EQ(model.selection().paths(), asSet({mid, older, newer}));
    ClutterModelTestAccess::fill(model, large, groups, std::nullopt, items);
    EXPECT_EQ(model.selection().paths(), asSet({mid, older, newer}));
    EXPECT_EQ(model.selection().bytes(), 650'000'000);
    EXPECT_EQ(model.shownSelectionState(ClutterTab::large), SelectionState::some);
    model.setAllShown(ClutterTab::large, false);
    model.setAllShown(ClutterTab::downloads, false);
    EXPECT_FALSE(!model.selection().isEmpty());
}
