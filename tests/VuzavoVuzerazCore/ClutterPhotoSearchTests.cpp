#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/Log.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::SimilarPhotoOptions;
using daziru::clutter::SimilarPhotoProgress;

namespace {

// The first path becomes the best shot and the others the suggested removals, so the list must not
// be empty. With {a, b, c} and no library index, b and c are suggested, at 1000 bytes apiece.
SimilarPhotoGroup searchGroup(std::vector<std::string> urls, std::optional<std::size_t> library = {}) {
    SimilarPhotoGroup group;
    group.best = urls.front();
    for (std::size_t index = 0; index < urls.size(); ++index) {
        SimilarPhoto photo;
        photo.url = urls[index];
        photo.fileSize = 1000;
        // An empty optional equals no index, so without the second argument no photo counts as a
        // library photo.
        photo.isInPhotosLibrary = library == index;
        group.photos.push_back(photo);
        // Index 0 is the best shot and stays; a photo inside the Photos library is view only, so
        // it is not suggested either.
        if (index > 0 && library != index) group.suggestedRemovals.push_back(urls[index]);
    }
    group.bestReasons = {BestShotReason::bestOverall};
    return group;
}

// A model whose photo searches wait until the test opens the gate (or they are cancelled); each
// reports half its photos first and answers with the groups queued for its turn.
struct PhotoSearchRig {
    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::mutex mutex;
    // The plain condition variable has no wait that takes a stop token; this one wakes on
    // cancellation as well as on the gate.
    std::condition_variable_any gate;
    // Stays true once set, so searches started after a release pass straight through.
    bool open = false;
    // Filled by the running search, so a test takes the mutex to look at it before the scheduler
    // has settled.
    std::vector<SimilarPhotoOptions> searches;
    std::vector<std::vector<SimilarPhotoGroup>> answers; // by search, in order
    bool fail = false;
    // Declared last and so destroyed first, while the scheduler, mutex and gate that its services
    // refer to still exist.
    std::unique_ptr<ClutterModel> model;

    PhotoSearchRig() {
        ClutterServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        services.searchSimilarPhotos = [this](const SimilarPhotoOptions& options, std::stop_token stop,
                                              const daziru::clutter::SimilarPhotoFinder::ProgressCallback& progress) {
            std::size_t turn;
            {
                // Taking the turn and recording the options under one lock keeps overlapping
                // searches from sharing a turn, and so an answer.
                std::lock_guard lock(mutex);
                turn = searches.size();
                searches.push_back(options);
            }
            // Reported without holding the mutex, so whatever the callback does cannot block on
            // it.
            progress({1, 2, options.folders.front() + "/first.jpg"});
            std::unique_lock lock(mutex);
            gate.wait(lock, stop, [this] { return open; });
            // The wait ends for an open gate or a stop request, so the stop is tested again here.
            // A cancelled search throws even if the gate is open by then.
            if (stop.stop_requested()) throw daziru::platform::CancellationError();
            if (fail) throw std::runtime_error("unreadable");
            lock.unlock();
            progress({2, 2, options.folders.front() + "/last.jpg"});
            // A search beyond the prepared answers finds nothing instead of reading past the end.
            return turn < answers.size() ? answers[turn] : std::vector<SimilarPhotoGroup>();
        };
        model = std::make_unique<ClutterModel>(ClutterEnvironment::make(), std::move(services));
    }
    // Runs before any member is destroyed, so a search still held at the gate can finish when a
    // test ends early.
    ~PhotoSearchRig() { release(); }

    std::string path(std::string_view relative) const { return home.str() + "/" + std::string(relative); }
    // Puts an empty scan result in the model so that searches are allowed; the photo list stays
    // unset until a search publishes one.
    void started() {
        ClutterModelTestAccess::fill(*model, std::vector<daziru::clutter::ClutterFile>{}, {}, std::nullopt, {});
    }
    void release() {
        {
            // Changing the flag under the mutex means a search about to sleep cannot miss the
            // notification.
            std::lock_guard lock(mutex);
            open = true;
        }
        gate.notify_all();
    }
    std::vector<std::string> photoLines() const {
        auto lines = log.linesStartingWith("clutter: ");
        // The match is case-sensitive: a line that mentions only "Photos" is dropped.
        std::erase_if(lines, [](const std::string& line) { return line.find("photo") == std::string::npos; });
        return lines;
    }
};

TEST(ClutterPhotoSearch, NothingBeforeTheFirstScan) {
    PhotoSearchRig rig;
    rig.model->searchPhotos();
    rig.model->setPhotosLibrary(true);
    EXPECT_EQ(rig.model->photoRun(), 0);
    EXPECT_FALSE(rig.model->isSearchingPhotos());
    EXPECT_TRUE(rig.photoLines().empty());
    // The switch keeps its new value even though no search could start.
    EXPECT_TRUE(rig.model->includesPhotosLibrary());
}

TEST(ClutterPhotoSearch, TwoQuickSearchesPublishOnlyTheSecond) {
    PhotoSearchRig rig;
    rig.started();
    const std::string home = rig.home.str();
    rig.answers = {{searchGroup({rig.path("Pictures/old.jpg"), rig.path("Pictures/old2.jpg")})},
                   {searchGroup({rig.path("Pictures/a.jpg"), rig.path("Desktop/b.jpg"), rig.path("Downloads/c.jpg")})}};
    int changes = 0;
    QObject::connect(rig.model.get(), &ClutterModel::changed, [&] { ++changes; });

    rig.model->searchPhotos();
    // Waits until the first search has taken turn 0. Otherwise the second might take it and
    // receive the answer meant for the first.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] {
        std::lock_guard lock(rig.mutex);
        return rig.searches.size() == 1;
    }));
    rig.model->searchPhotos();
    EXPECT_EQ(rig.model->photoRun(), 2);
    EXPECT_TRUE(rig.model->isSearchingPhotos());
    EXPECT_EQ(rig.model->state(ClutterTab::photos), ClutterTabState::scanning(ClutterStage::photos, {}));
    rig.release();
    ASSERT_TRUE(rig.scheduler.settle());

    ASSERT_TRUE(rig.model->photoGroups());
    // The second search took turn 1, so its answer is the one published; the first one's old.jpg
    // group must not appear.
    EXPECT_EQ(*rig.model->photoGroups(), rig.answers[1]);
    EXPECT_FALSE(rig.model->isSearchingPhotos());
    EXPECT_EQ(rig.model->state(ClutterTab::photos), ClutterTabState::ready());
    // The finishing report passes the throttle however soon it follows; only the name is kept.
    EXPECT_EQ(rig.model->photoProgress(), (ClutterProgress{2, 2, 0, "last.jpg"}));
    EXPECT_EQ(rig.model->selection().membership().at(rig.path("Desktop/b.jpg")), ClutterTab::photos);
    // The two suggested removals, b and c, at 1000 bytes each; the best shot a is not counted.
    EXPECT_EQ(rig.model->bytes(ClutterTab::photos), 2000);
    // Two starts but a single result: the replaced search logs no outcome.
    EXPECT_EQ(rig.photoLines(),
              (std::vector<std::string>{"clutter: photo search started, Photos library not included",
                                        "clutter: photo search started, Photos library not included",
                                        "clutter: 1 groups of similar photos, 0 photos inside the Photos "
                                        "library (view only)"}));
    EXPECT_GT(changes, 0);

    ASSERT_EQ(rig.searches.size(), 2u);
    const SimilarPhotoOptions& options = rig.searches[1];
    EXPECT_EQ(options.folders, (std::vector<std::string>{home + "/Pictures", home + "/Desktop", home + "/Downloads"}));
    EXPECT_FALSE(options.includePhotosLibrary);
    EXPECT_EQ(options.photosLibrary, rig.model->environment().photosLibrary());
    EXPECT_EQ(options.distanceThreshold, 0.3f);
    EXPECT_EQ(options.burstWindow, 10.0);
    EXPECT_EQ(options.burstThresholdFactor, 1.5f);
    EXPECT_EQ(options.minimumFileSize, 50'000);
    EXPECT_EQ(options.maximumAllPairs, 3000);
    EXPECT_EQ(options.neighbourWindow, 64);
    EXPECT_GE(options.concurrency, 2);
}

TEST(ClutterPhotoSearch, TheLibrarySwitchRestartsTheSearch) {
    PhotoSearchRig rig;
    rig.started();
    // With the gate open from the start, both searches run through without waiting.
    rig.release();
    rig.answers = {
        {}, {searchGroup({rig.path("Pictures/a.jpg"), rig.path("Pictures/P.photoslibrary/originals/1.jpg")}, 1)}};
    rig.model->searchPhotos();
    // Settling here lets the first search publish its empty answer before the switch starts the
    // second.
    ASSERT_TRUE(rig.scheduler.settle());
    rig.model->setPhotosLibrary(true);
    rig.model->setPhotosLibrary(true); // the same value again changes nothing
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_EQ(rig.model->photoRun(), 2);
    ASSERT_EQ(rig.searches.size(), 2u);
    EXPECT_TRUE(rig.searches[1].includePhotosLibrary);
    EXPECT_EQ(rig.photoLines(),
              (std::vector<std::string>{
                  "clutter: photo search started, Photos library not included",
                  "clutter: 0 groups of similar photos, 0 photos inside the Photos library (view only)",
                  "clutter: photo search started, Photos library included",
                  "clutter: 1 groups of similar photos, 1 photos inside the Photos library (view only)"}));
    // A library photo is never selectable, and its group keeps nothing from the others.
    EXPECT_FALSE(rig.model->selection().canSelect(rig.path("Pictures/P.photoslibrary/originals/1.jpg")));
    EXPECT_TRUE(rig.model->selection().canSelect(rig.path("Pictures/a.jpg")));
}

TEST(ClutterPhotoSearch, AFailedSearchPublishesAnEmptyList) {
    PhotoSearchRig rig;
    rig.started();
    rig.fail = true;
    rig.release();
    rig.model->searchPhotos();
    ASSERT_TRUE(rig.scheduler.settle());
    // The list is present but empty, which differs from the unset list of a model that has not
    // searched.
    ASSERT_TRUE(rig.model->photoGroups());
    EXPECT_TRUE(rig.model->photoGroups()->empty());
    EXPECT_EQ(rig.model->state(ClutterTab::photos), ClutterTabState::ready());
}

// Both photos were selected as large files before the search found them alike: one of them has
// to stay, so the best shot goes back with the refusal line.
TEST(ClutterPhotoSearch, ANewGroupNeverEndsWithEveryPhotoSelected) {
    PhotoSearchRig rig;
    const std::string a = rig.path("Pictures/a.jpg"), b = rig.path("Pictures/b.jpg"), c = rig.path("Pictures/c.jpg");
    ClutterModelTestAccess::fill(*rig.model, std::vector{largeFile(a, 10), largeFile(b, 10), largeFile(c, 10)}, {},
                                 std::nullopt, {});
    for (const auto& path : {a, b}) rig.model->toggle(path);
    ASSERT_EQ(rig.model->selection().paths(), (std::set<std::string>{a, b}));
    // b comes first and is therefore the best shot of its group. The second group holds no
    // selected photo, so it must cause no refusal.
    rig.answers = {{searchGroup({b, a}), searchGroup({c, rig.path("Pictures/d.jpg")})}};
    rig.release();
    rig.model->searchPhotos();
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_EQ(rig.model->selection().paths(), std::set<std::string>{a});
    // With a still selected, b is the last one left of its group and cannot be selected again.
    EXPECT_FALSE(rig.model->selection().canSelect(b));
    const auto lines = rig.log.linesStartingWith("clutter: refused");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("clutter: refused to select ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("b.jpg (last copy stays, or Photos library)")) << lines[0];
}

} // namespace
