#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include "DaziruPlatform/Log.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterFile;
using daziru::clutter::DownloadItem;
using daziru::clutter::DuplicateGroup;
using daziru::clutter::FileKind;
using daziru::clutter::RemovalItem;

TEST(ClutterRemoval, TheRequestPlansTheSelectionPerTab) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    const std::string big = p("Movies/big.mov"), keep = p("Documents/big.mov");
    const std::string copyA = p("Desktop/a.bin"), copyB = p("Desktop/b.bin");
    const std::string folder = p("Downloads/unpacked"), gone = p("Movies/gone.mov");
    auto& model = *rig.model;
    ClutterModelTestAccess::fill(model, std::vector{largeFile(big, 900), largeFile(gone, 300)},
                                 std::vector{duplicates("h", 800, {keep, big}),
                                             duplicates("a", 50, {p("Documents/a.bin"), copyA}),
                                             duplicates("b", 50, {p("Documents/b.bin"), copyB})},
                                 std::nullopt,
                                 std::vector{download(folder, 400, FileKind::other, {}, true),
                                             download(p("Downloads/unpacked/x.bin"), 10)});

    daziru::platform::LogCapture log;
    model.requestRemoval(); // nothing selected
    EXPECT_FALSE(model.pending());
    EXPECT_TRUE(log.lines().empty());

    model.setAll({copyB, copyA, big, folder, p("Downloads/unpacked/x.bin"), gone}, true);
    // The gone file leaves the lists but stays selected.
    ClutterModelTestAccess::fill(model, std::vector{largeFile(big, 900)}, *model.duplicateGroups(), std::nullopt,
                                 *model.downloads());
    model.requestRemoval();
    ASSERT_TRUE(model.pending());
    const auto& sections = *model.pending();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].tab, ClutterTab::large); // the large file that is also a copy, and the gone one
    EXPECT_EQ(sections[0].items, (std::vector<RemovalItem>{{big, 900}, {gone, 0}}));
    EXPECT_EQ(sections[1].tab, ClutterTab::duplicates); // equal sizes by path
    EXPECT_EQ(sections[1].items, (std::vector<RemovalItem>{{copyA, 50}, {copyB, 50}}));
    EXPECT_EQ(sections[2].tab, ClutterTab::downloads); // the folder alone, not what it covers
    EXPECT_EQ(sections[2].items, (std::vector<RemovalItem>{{folder, 400}}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "ui: clutter confirm",
                               "clutter: plan [large] ~/Movies/big.mov 900 bytes",
                               "clutter: plan [large] ~/Movies/gone.mov 0 bytes",
                               "clutter: plan [duplicates] ~/Desktop/a.bin 50 bytes",
                               "clutter: plan [duplicates] ~/Desktop/b.bin 50 bytes",
                               "clutter: plan [downloads] ~/Downloads/unpacked 400 bytes",
                           }));
    EXPECT_TRUE(model.isBusy());

    // Busy: a second request and a scan change nothing.
    model.requestRemoval();
    model.scan(false);
    EXPECT_EQ(log.lines().size(), 6u);
    EXPECT_FALSE(model.hasScanTask());

    model.cancel();
    EXPECT_FALSE(model.pending());
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(model.animation(), Animation::easeOut(0.25));
    EXPECT_EQ(model.selection().size(), 5u); // cancelling keeps the selection
}

TEST(ClutterRemoval, NoRequestWhileAScanIsOutstanding) {
    ClutterListRig rig;
    const std::string big = rig.path("Movies/big.mov");
    auto& model = *rig.model;
    ClutterModelTestAccess::fill(model, std::vector{largeFile(big, 900)}, std::nullopt, std::nullopt,
                                 std::vector<DownloadItem>{});
    model.toggle(big);
    model.requestRemoval(); // the duplicates are not in yet
    EXPECT_FALSE(model.pending());
}
