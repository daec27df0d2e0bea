#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterFile;
using daziru::clutter::DownloadItem;
using daziru::clutter::DuplicateGroup;
using daziru::clutter::FileKind;
using daziru::clutter::RemovalItem;
using daziru::clutter::RemovalRefusal;
namespace fs = std::filesystem;

namespace {

// The fixture Trash, except that moving a file of one name fails as a denied move would.
class FailingOperations final : public daziru::clutter::ClutterFileOperations {
public:
    FailingOperations(std::shared_ptr<ClutterFileOperations> inner, std::string failing)
        : inner_(std::move(inner)), failing_(std::move(failing)) {}
    bool itemExists(const std::string& path) const override { return inner_->itemExists(path); }
    daziru::platform::Expected<std::optional<std::string>, daziru::clutter::ClutterFileError>
    moveToTrash(const daziru::platform::PinnedItem& item) override {
        const std::string& path = item.path;
        if (fs::path(path).filename() == failing_)
            return daziru::platform::unexpected(daziru::clutter::ClutterFileError{"trash", 13, "denied"});
        return inner_->moveToTrash(item);
    }

private:
    std::shared_ptr<ClutterFileOperations> inner_;
    std::string failing_;
};

// A model over a fixture home whose Trash fails for one path, with a recorded photo re-check.
struct RemovalRig {
    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::mutex mutex;
    std::vector<std::vector<std::string>> rechecked; // the photo lists analysed again
    std::unique_ptr<ClutterModel> model;

    // In the Linux layout the fixture Trash is the freedesktop Trash of the fixture home.
    explicit RemovalRig(std::string failingName = {}, bool linuxLayout = false) {
        if (linuxLayout) home.writeFile(".daziru-fixture/layout", "linux");
        ClutterServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        services.whoosh = [] {};
        services.impact = [] {};
        services.finishFeedback = [] {};
        // The survivors stay one group, the first as the best shot.
        services.findSimilarPhotos = [this](const std::vector<std::string>& urls, const std::string&) {
            std::lock_guard lock(mutex);
            rechecked.push_back(urls);
            SimilarPhotoGroup group{{}, urls.front(), {}, {}};
            for (const auto& url : urls) group.photos.push_back({url});
            group.suggestedRemovals.assign(urls.begin() + 1, urls.end());
            return std::vector{group};
        };
        auto environment = ClutterEnvironment::make();
        environment.operations = std::make_shared<FailingOperations>(environment.operations, std::move(failingName));
        model = std::make_unique<ClutterModel>(std::move(environment), std::move(services));
    }
    std::string path(std::string_view relative) const { return home.str() + "/" + std::string(relative); }
    std::string write(std::string_view relative, std::size_t length = 10, char fill = 'x') const {
        return home.writeFile(relative, std::string(length, fill)).string();
    }
    // Confirms the plan and runs until the result shows; the run stage holds for its pacing.
    void run() {
        model->confirm();
        ASSERT_TRUE(scheduler.drainUntil([&] { return scheduler.pendingTimers() > 0; }));
        EXPECT_TRUE(model->run());
        scheduler.advance(1.3);
        EXPECT_TRUE(model->run()) << "the run stage stays up 1.4 s";
        scheduler.advance(0.2);
        ASSERT_TRUE(scheduler.drainUntil([&] { return model->result().has_value(); }));
    }
};

std::vector<std::string> pathsOf(const std::vector<daziru::clutter::DuplicateFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.path);
    return paths;
}

SimilarPhotoGroup removalGroup(std::vector<std::string> urls) {
    SimilarPhotoGroup group{{}, urls.front(), {}, {}};
    for (const auto& url : urls) group.photos.push_back({url, 4000, 3000, 100});
    group.suggestedRemovals.assign(urls.begin() + 1, urls.end());
    return group;
}

} // namespace

TEST(ClutterRemoval, TheRequestPlansTheSelectionPerTab) {
    ClutterListRig rig;
    auto p = [&](std::string_view relative) { return rig.path(relative); };
    const std::string big = p("Movies/big.mov"), keep = p("Documents/big.mov");
    const std::string copyA = p("Desktop/a.bin"), copyB = p("Desktop/b.bin");
    const std::string folder = p("Downloads/unpacked"), gone = p("Movies/gone.mov");
    auto& model = *rig.model;
    ClutterModelTestAccess::fill(
        model, std::vector{largeFile(big, 900), largeFile(gone, 300)},
        std::vector{duplicates("h", 800, {keep, big}), duplicates("a", 50, {p("Documents/a.bin"), copyA}),
                    duplicates("b", 50, {p("Documents/b.bin"), copyB})},
        std::nullopt,
        std::vector{download(folder, 400, FileKind::other, {}, true), download(p("Downloads/unpacked/x.bin"), 10)});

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
    using Planned = std::vector<std::pair<std::string, std::int64_t>>;
    auto planned = [](const std::vector<RemovalItem>& items) {
        Planned result;
        for (const auto& item : items) result.emplace_back(item.path, item.allocatedSize);
        return result;
    };
    EXPECT_EQ(sections[0].tab, ClutterTab::large); // the large file that is also a copy, and the gone one
    EXPECT_EQ(planned(sections[0].items), (Planned{{big, 900}, {gone, 0}}));
    EXPECT_EQ(sections[1].tab, ClutterTab::duplicates); // equal sizes by path
    EXPECT_EQ(planned(sections[1].items), (Planned{{copyA, 50}, {copyB, 50}}));
    EXPECT_EQ(sections[2].tab, ClutterTab::downloads); // the folder alone, not what it covers
    EXPECT_EQ(planned(sections[2].items), (Planned{{folder, 400}}));
    // A copy goes only beside a copy of its group, wherever it is planned; the rest beside nothing.
    using daziru::clutter::KeptBeside;
    EXPECT_EQ(sections[0].items[0].beside, KeptBeside::sameContent);
    ASSERT_EQ(sections[0].items[0].kept.size(), 1u);
    EXPECT_EQ(sections[0].items[0].kept[0].path, keep);
    EXPECT_EQ(sections[1].items[0].beside, KeptBeside::sameContent);
    ASSERT_EQ(sections[1].items[0].kept.size(), 1u);
    EXPECT_EQ(sections[1].items[0].kept[0].path, p("Documents/a.bin"));
    EXPECT_EQ(sections[0].items[1].beside, KeptBeside::nothing);
    EXPECT_EQ(sections[2].items[0].beside, KeptBeside::nothing);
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
    EXPECT_EQ(model.selection().paths().size(), 5u); // cancelling keeps the selection
}

// A Trash that holds the item's name under every name a move may take keeps the item where it is,
// and the result and the log say why and what would help.
TEST(ClutterRemoval, ATrashWithoutAFreeNameKeepsTheFileAndSaysWhy) {
    RemovalRig rig({}, true);
    auto& model = *rig.model;
    const std::string file = rig.write("Movies/a.mov");
    for (const char* taken : {"a.mov", "a.mov.2"}) rig.write(std::string(".local/share/Trash/info/") + taken + ".trashinfo");
    TrashNameAttempts attempts(2);
    ClutterModelTestAccess::fill(model, std::vector{largeFile(file, 900)}, std::vector<DuplicateGroup>{}, std::nullopt,
                                 std::vector<DownloadItem>{});
    model.toggle(file);
    model.requestRemoval();
    rig.run();
    ASSERT_TRUE(model.result());
    EXPECT_EQ(model.result()->failed, std::vector<std::string>{file});
    EXPECT_EQ(model.result()->trashFull, std::set<std::string>{file});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(rig.log.linesStartingWith("clutter: FAILED"),
              std::vector<std::string>{"clutter: FAILED (trash 5) ~/Movies/a.mov: no free name in the Trash for " +
                                       file + "; emptying the Trash makes room"});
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

TEST(ClutterRemoval, TheRunTrashesItemByItemAndReportsEveryOutcome) {
    daziru::test::TempDir elsewhere;
    const std::string outside = elsewhere.writeFile("away.mov", "x").string();
    RemovalRig rig("locked.mov");
    auto& model = *rig.model;
    const std::string a = rig.write("Movies/a.mov"), b = rig.write("Movies/b.mov");
    const std::string locked = rig.write("Movies/locked.mov"), gone = rig.path("Movies/gone.mov");
    ClutterModelTestAccess::fill(model,
                                 std::vector{largeFile(a, 900), largeFile(locked, 700), largeFile(b, 500),
                                             largeFile(gone, 300), largeFile(outside, 100)},
                                 std::vector<DuplicateGroup>{}, std::nullopt, std::vector<DownloadItem>{});
    model.setAll({a, b, locked, gone, outside}, true);
    model.requestRemoval();
    rig.log.clear();

    model.confirm();
    EXPECT_FALSE(model.pending());
    ASSERT_TRUE(model.run());
    EXPECT_EQ(model.run()->total, 5);
    model.confirm(); // a second confirmation starts nothing
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return rig.scheduler.pendingTimers() > 0; }));
    ASSERT_TRUE(model.run());
    EXPECT_EQ(model.run()->done, 4); // the last report came before the last item
    EXPECT_FALSE(model.run()->current.empty());
    rig.scheduler.advance(1.3);
    EXPECT_TRUE(model.run()) << "the run stage stays up 1.4 s";
    EXPECT_FALSE(model.result());
    rig.scheduler.advance(0.2);
    ASSERT_TRUE(model.result());
    EXPECT_FALSE(model.run());

    // The failure of the second item did not stop the third; outcomes come in the plan's order.
    EXPECT_EQ(rig.log.lines(), (std::vector<std::string>{
                                   "phase: clutter removing 5 items",
                                   "clutter: trashed ~/Movies/a.mov -> ~/.Trash/a.mov",
                                   "clutter: FAILED (trash 13) ~/Movies/locked.mov: denied",
                                   "clutter: trashed ~/Movies/b.mov -> ~/.Trash/b.mov",
                                   "clutter: already gone ~/Movies/gone.mov",
                                   "clutter: REFUSED (outsideScannedRoot) " + outside,
                                   "clutter: 2 items trashed, 1 refused, 1 failed; moved 1400 bytes to the Trash, "
                                   "freed 0 bytes for good",
                                   "phase: clutter result",
                               }));
    EXPECT_TRUE(fs::exists(rig.home / ".Trash/a.mov"));
    EXPECT_TRUE(fs::exists(rig.home / ".Trash/b.mov"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(outside));

    const auto& result = *model.result();
    EXPECT_EQ(result.freed, 1400); // the gone file frees nothing
    EXPECT_EQ(result.trashed, 2);
    ASSERT_EQ(result.refused.size(), 1u);
    EXPECT_EQ(result.refused[0].url, outside);
    EXPECT_EQ(result.refused[0].refusal, RemovalRefusal::outsideScannedRoot);
    EXPECT_EQ(result.failed, std::vector<std::string>{locked});

    // What stays is listed and selectable again; the selection is empty.
    ASSERT_TRUE(model.largeFiles());
    std::vector<std::string> left;
    for (const auto& file : *model.largeFiles()) left.push_back(file.path);
    EXPECT_EQ(left, (std::vector<std::string>{locked, outside}));
    EXPECT_TRUE(model.selection().paths().empty());
    EXPECT_TRUE(model.selection().canSelect(locked));
    EXPECT_FALSE(model.selection().sizes().contains(a));

    model.scan(false); // the result blocks a scan until dismissed
    EXPECT_FALSE(model.hasScanTask());
    model.dismissResult();
    EXPECT_FALSE(model.isBusy());
}

TEST(ClutterRemoval, ForgettingShrinksTheListsAndReChecksTouchedGroups) {
    RemovalRig rig;
    auto& model = *rig.model;
    // Three copies, one suggested copy trashed; two copies, one trashed; three copies, the keeper
    // trashed (the two left are identical and large enough to be found again).
    const std::string c1 = rig.write("Documents/c.bin"), c2 = rig.write("Desktop/c.bin"), c3 = rig.write("Music/c.bin");
    const std::string d1 = rig.write("Documents/d.bin"), d2 = rig.write("Desktop/d.bin");
    const std::size_t mb = 1'000'000;
    const std::string k1 = rig.write("Documents/k.bin", mb, 'k'), k2 = rig.write("Desktop/k.bin", mb, 'k'),
                      k3 = rig.write("Music/k.bin", mb, 'k');
    // A Downloads folder takes the items listed inside it along.
    const std::string folder = rig.home.makeDir("Downloads/unpacked").string();
    const std::string inner = rig.write("Downloads/unpacked/setup.iso");
    const std::string p1 = rig.write("Pictures/p1.jpg"), p2 = rig.write("Pictures/p2.jpg"),
                      p3 = rig.write("Pictures/p3.jpg");
    const std::string q1 = rig.path("Pictures/q1.jpg"), q2 = rig.path("Pictures/q2.jpg");
    ClutterModelTestAccess::fill(model, std::vector{largeFile(inner, 400)},
                                 std::vector{duplicates("c", 50, {c1, c2, c3}), duplicates("d", 40, {d1, d2}),
                                             duplicates("k", static_cast<std::int64_t>(mb), {k1, k2, k3})},
                                 std::vector{removalGroup({p1, p2, p3}), removalGroup({q1, q2})},
                                 std::vector{download(folder, 500, FileKind::other, {}, true), download(inner, 400)});
    model.setAll({c2, d2, k1, folder, p2}, true);
    ASSERT_EQ(model.selection().paths().size(), 5u);
    model.requestRemoval();
    rig.run();
    ASSERT_EQ(model.result()->trashed, 5);

    EXPECT_EQ(model.largeFiles(), std::optional(std::vector<daziru::clutter::ClutterFile>{}));
    EXPECT_EQ(model.downloads(), std::optional(std::vector<DownloadItem>{}));

    const auto& groups = *model.duplicateGroups();
    ASSERT_EQ(groups.size(), 2u); // the two-copy group is gone
    // Found again with a keeper of the finder's choosing, and ahead by reclaimable size.
    EXPECT_NE(groups[0].contentHash, "k");
    auto refound = pathsOf(groups[0].files);
    std::sort(refound.begin(), refound.end());
    EXPECT_EQ(refound, (std::vector<std::string>{k2, k3}));
    EXPECT_TRUE(groups[0].suggestedKeep == k2 || groups[0].suggestedKeep == k3);
    EXPECT_EQ(groups[0].suggestedRemovals.size(), 1u);
    // The keeper survived: the same group without the trashed copy.
    EXPECT_EQ(groups[1].contentHash, "c");
    EXPECT_EQ(pathsOf(groups[1].files), (std::vector<std::string>{c1, c3}));
    EXPECT_EQ(groups[1].suggestedKeep, c1);
    EXPECT_EQ(groups[1].suggestedRemovals, std::vector<std::string>{c3});

    // Only the photo group that lost a member is analysed again; the untouched one stays as it is.
    EXPECT_EQ(rig.rechecked, (std::vector<std::vector<std::string>>{{p1, p3}}));
    ASSERT_EQ(model.photoGroups()->size(), 2u);
    EXPECT_EQ(model.photoGroups()->at(0).best, p1);
    EXPECT_EQ(model.photoGroups()->at(0).photos.size(), 2u);
    EXPECT_EQ(model.photoGroups()->at(1), removalGroup({q1, q2}));

    EXPECT_TRUE(model.selection().paths().empty());
    EXPECT_TRUE(model.selection().membership().contains(k2));
    EXPECT_FALSE(model.selection().membership().contains(d1));
}

TEST(ClutterRemoval, ASparseFileIsShownByItsLengthAndFreesOnlyWhatItTakes) {
    RemovalRig rig;
    auto& model = *rig.model;
    // Long, yet its blocks were never written: it takes next to nothing.
    const std::string blank = rig.write("Movies/blank.img", 1);
    fs::resize_file(blank, 2'000'000'000);
    const std::int64_t taken = daziru::platform::allocatedSize(blank);
    ASSERT_LT(taken, 1'000'000);

    model.scan(false);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model.hasScanTask(); }, 20) && rig.scheduler.settle());
    ASSERT_TRUE(model.largeFiles());
    ASSERT_EQ(model.largeFiles()->size(), 1u);
    const ClutterFile& file = model.largeFiles()->front();
    EXPECT_TRUE(file.reasons.contains(daziru::clutter::ClutterReason::large));

    // Its length is its figure, and the size chips hold against it; what it takes is said beside it.
    model.setLargeSize(ClutterSizeFilter::gb1);
    EXPECT_EQ(model.visibleLarge().size(), 1u);
    EXPECT_EQ(model.lengths(ClutterTab::large), 2'000'000'000);
    EXPECT_EQ(model.selection().length(blank), 2'000'000'000);
    EXPECT_EQ(ClutterFormat::measure(file.logicalSize, file.allocatedSize),
              "2 GB · " + ByteFormat::string(taken) + " on disk");

    // Every total of what a removal frees counts the space it takes, not its length.
    EXPECT_EQ(model.bytes(ClutterTab::large), taken);
    EXPECT_EQ(model.reclaimableBytes(), taken);
    model.setAll({blank}, true);
    EXPECT_EQ(model.selection().bytes(), taken);
    model.requestRemoval();
    ASSERT_TRUE(model.pending());
    ASSERT_EQ(model.pending()->front().items.size(), 1u);
    EXPECT_EQ(model.pending()->front().items[0].allocatedSize, taken);
    rig.run();
    EXPECT_EQ(model.result()->freed, taken);
}
