// The selection class alone, without a model around it.
#include "VuzavoVuzeraz/Clutter/ClutterSelection.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterFile;
using daziru::clutter::DownloadItem;
using daziru::clutter::DuplicateGroup;

namespace {

// Owns the four vectors a test hands to the selection. view() passes their addresses, not copies,
// so the object has to stay alive and in place for as long as such a view is in use.
struct Lists {
    std::vector<ClutterFile> large;
    std::vector<DuplicateGroup> duplicates;
    std::vector<SimilarPhotoGroup> photos;
    std::vector<DownloadItem> downloads;
    ClutterSelection::Lists view() const { return {&large, &duplicates, &photos, &downloads}; }
};

} // namespace

TEST(ClutterSelectionAlone, GroupsKeepOneMemberAndEveryChangeIsAnnounced) {
    Lists lists;
    lists.large = {largeFile("/h/Movies/big.mov", 700)};
    lists.duplicates = {duplicates("x", 100, {"/h/a", "/h/b", "/h/c"})};
    ClutterSelection selection;
    // Counts the callbacks, so that refused inserts can be told from accepted ones below.
    int touched = 0;
    selection.onChange([&] { ++touched; });
    selection.rebuild(lists.view());
    selection.settle();
    EXPECT_FALSE(selection.changed()); // a rebuild may change any row's look

    EXPECT_TRUE(selection.insert("/h/b"));
    EXPECT_TRUE(selection.insert("/h/c"));
    EXPECT_FALSE(selection.canSelect("/h/a"));
    EXPECT_FALSE(selection.insert("/h/a"));         // the last copy stays
    EXPECT_FALSE(selection.insert("/h/elsewhere")); // listed nowhere
    EXPECT_TRUE(selection.insert("/h/Movies/big.mov"));
    // Five inserts, three accepted: b, c and big.mov. The two refusals announced nothing.
    EXPECT_EQ(touched, 3);
    // 700 for big.mov plus 100 for each of the two chosen copies.
    EXPECT_EQ(selection.bytes(), 900);
    // The state is "all" although /h/a is not chosen: a member that has to stay does not hold the
    // group back at "some".
    EXPECT_EQ(selection.state({"/h/a", "/h/b", "/h/c"}), SelectionState::all);
    EXPECT_TRUE(selection.eraseAt(*selection.indexOf("/h/c")));
    EXPECT_EQ(selection.state({"/h/a", "/h/b", "/h/c"}), SelectionState::some);
    EXPECT_EQ(selection.bytes(), 800);

    // A step's own choices are named by index; replacing them all is not.
    selection.settle();
    // Stops the test here if there is no value, because the next line dereferences it. The four
    // match big.mov and the three copies; /h/a was never chosen, but whether it can be depends on
    // b and c.
    ASSERT_TRUE(selection.changed());
    EXPECT_EQ(selection.changed()->size(), 4u);
    // Drops /h/b, the one copy still chosen, and leaves the large file alone.
    selection.eraseGroups(ClutterTab::duplicates);
    EXPECT_EQ(selection.paths(), std::set<std::string>{"/h/Movies/big.mov"});
    // Assigning the set that is already chosen reports no change; emptying it does.
    EXPECT_FALSE(selection.assign({"/h/Movies/big.mov"}));
    EXPECT_TRUE(selection.assign({}));
    selection.settle();
    EXPECT_FALSE(selection.changed());
    EXPECT_TRUE(selection.isEmpty());
}

TEST(ClutterSelectionAlone, AFolderCoversItsInsideAndChoicesOutliveARebuild) {
    Lists lists;
    lists.downloads = {download("/h/Downloads/unpacked", 300, daziru::clutter::FileKind::other, std::nullopt, true),
                       download("/h/Downloads/setup.run", 50)};
    // A copy inside the folder: choosing the folder would take the group's last copy.
    lists.duplicates = {duplicates("x", 10, {"/h/Documents/a", "/h/Downloads/unpacked/a"})};
    ClutterSelection selection;
    selection.rebuild(lists.view());

    EXPECT_TRUE(selection.insert("/h/Documents/a"));
    EXPECT_FALSE(selection.canSelect("/h/Downloads/unpacked"));
    // The outside copy has to be released first, or the folder would still be refused as in the
    // check above.
    selection.erase("/h/Documents/a");
    EXPECT_TRUE(selection.insert("/h/Downloads/unpacked"));
    // The inner copy was never inserted; it counts as selected through its folder, which in turn
    // locks the outside copy.
    EXPECT_TRUE(selection.isSelected("/h/Downloads/unpacked/a"));
    EXPECT_FALSE(selection.canSelect("/h/Documents/a"));
    // Only the folder is listed for removal, and the bytes follow suit: 300, not 310, as the
    // 10-byte copy inside is not added on top.
    EXPECT_EQ(selection.removable(), std::vector<std::string>{"/h/Downloads/unpacked"});
    EXPECT_EQ(selection.bytes(), 300);

    // The folder leaves the lists: still chosen, weighing nothing, and chosen again when it is back.
    const auto version = selection.version();
    Lists without = lists;
    // Removes the folder's row and keeps setup.run. The duplicate group stays, so the inner copy
    // is still listed, yet the total below is 0.
    without.downloads.erase(without.downloads.begin());
    selection.rebuild(without.view());
    EXPECT_GT(selection.version(), version);
    EXPECT_FALSE(selection.isEmpty());
    EXPECT_EQ(selection.bytes(), 0);
    // The choice is held by path and survives, while an index exists only for a path in the
    // current lists.
    EXPECT_EQ(selection.indexOf("/h/Downloads/unpacked"), std::nullopt);
    selection.rebuild(lists.view());
    EXPECT_EQ(selection.selectedFolders(), std::vector<std::string>{"/h/Downloads/unpacked"});
    EXPECT_EQ(selection.bytes(), 300);
    ASSERT_NE(selection.downloadIndices(lists.downloads), nullptr);
    EXPECT_EQ(selection.downloadIndices(without.downloads), nullptr); // another list is not indexed
}

TEST(ClutterSelectionAlone, PhotosInsideAPhotosLibraryAreLocked) {
    Lists lists;
    SimilarPhotoGroup group;
    for (const char* url : {"/h/Pictures/a.jpg", "/h/Pictures/b.jpg", "/h/Pictures/P.photoslibrary/c.jpg"}) {
        SimilarPhoto photo;
        photo.url = url;
        photo.fileSize = 5;
        // True for c.jpg alone, the one path containing ".photoslibrary".
        photo.isInPhotosLibrary = std::string_view(url).find(".photoslibrary") != std::string_view::npos;
        group.photos.push_back(photo);
    }
    group.best = group.photos[0].url;
    // Only b.jpg is suggested, so inserting that single photo takes the suggested set's state from
    // none to all.
    group.suggestedRemovals = {group.photos[1].url};
    lists.photos = {group};
    ClutterSelection selection;
    selection.rebuild(lists.view());

    EXPECT_EQ(selection.libraryPaths(), std::set<std::string>{"/h/Pictures/P.photoslibrary/c.jpg"});
    EXPECT_FALSE(selection.insert("/h/Pictures/P.photoslibrary/c.jpg"));
    ASSERT_NE(selection.suggested(ClutterTab::photos), nullptr);
    EXPECT_EQ(selection.stateAt(*selection.suggested(ClutterTab::photos)), SelectionState::none);
    EXPECT_TRUE(selection.insert("/h/Pictures/b.jpg"));
    EXPECT_EQ(selection.stateAt(*selection.suggested(ClutterTab::photos)), SelectionState::all);
    // The locked photo is the member that stays, so the best shot may go too.
    EXPECT_TRUE(selection.canSelect("/h/Pictures/a.jpg"));
}
