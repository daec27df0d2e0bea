/*
 * Drives a DiskLensModel over a fixture home and checks its phases, log lines, spoken cues and
 * live ring. A test fills the home first and then calls make(), because construction already lists
 * the volumes. startScan() just puts the model into scanning; the result arrives while the test
 * scheduler runs, so tests wait with settled() or drainUntil(). The callbacks given to the model
 * write into the rig, which is therefore declared before the model and destroyed after it.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/LensHooks.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

namespace {

// A fixture home with a test clock, recorded voice and sounds and a log capture.
struct LensRig {
    // The variables reach the fixture home before make() reads the launch hooks, so a hook such as
    // DAZIRU_LENS_REPLAY is in force for the model.
    explicit LensRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {}

    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::vector<std::string> spoken; // "group | trigger"
    int ticks = 0;
    int impacts = 0;
    int haptics = 0;
    bool access = true;
    std::vector<LensPhase> phases; // the phase at every change

    // The launch hooks are read as the frame reads them, when the model is made.
    std::unique_ptr<DiskLensModel> make() {
        // The hooks give the base set of services, and the recorders below then replace single
        // entries. What the hooks set elsewhere, such as the replay, stays in place.
        LensServices services = LensHooks::parse(LaunchHooks::read()).services();
        services.scheduler = &scheduler;
        // Reads the flag at the time of the call, so a test can flip access between two scans of
        // one model.
        services.fullDiskAccess = [this] { return access; };
        services.speak = [this](const std::string& group, const std::string& trigger, bool, std::optional<int>) {
            spoken.push_back(group + " | " + trigger);
        };
        services.alignmentFeedback = [this] { ++haptics; };
        services.tick = [this] { ++ticks; };
        services.impact = [this] { ++impacts; };
        auto model = std::make_unique<DiskLensModel>(LensEnvironment::make(), std::move(services));
        // Captures the raw pointer, because the local unique_ptr is gone once make() returns. The
        // connection ends with the model, which is its sender. Changes during construction come
        // too early to be recorded.
        QObject::connect(model.get(), &DiskLensModel::changed,
                         [this, raw = model.get()] { phases.push_back(raw->phase()); });
        return model;
    }
    // Runs the scheduler until the phase leaves scanning, and returns false if that does not
    // happen within the limit. Idle and failed end the wait as well as ready, so callers check the
    // phase afterwards.
    bool settled(const DiskLensModel& model) {
        return scheduler.drainUntil([&] { return model.phase() != LensPhase::scanning; }, 20);
    }
    std::vector<std::string> lensLines() const { return log.linesStartingWith("lens: "); }
};

// Throws on an unknown name, so a volume that was not listed ends the test there instead of
// letting it go on with a wrong one.
const LensVolume& named(const DiskLensModel& model, std::string_view name) {
    for (const auto& volume : model.volumes()) {
        if (volume.name == name) return volume;
    }
    throw std::runtime_error("no volume " + std::string(name));
}

} // namespace

TEST(DiskLensModel, ScansTheHomeIntoTheFirstSunburst) {
    LensRig rig;
    rig.home.writeFile("Documents/a.txt", std::string(20000, 'a'));
    rig.home.writeFile("Music/b.txt", std::string(9000, 'b'));
    rig.home.writeFile(".daziru-fixture/volumes/Stick/c.txt", std::string(50000, 'c'));
    auto model = rig.make();
    // The home and Stick: each folder under .daziru-fixture/volumes counts as a volume of its own.
    ASSERT_EQ(model->volumes().size(), 2u);
    EXPECT_EQ(model->volume().kind, LensVolume::Kind::home);
    EXPECT_EQ(model->phase(), LensPhase::idle);
    EXPECT_FALSE(model->hasScanTask()); // construction starts nothing

    model->startScan();
    EXPECT_EQ(model->phase(), LensPhase::scanning);
    ASSERT_TRUE(rig.settled(*model));
    ASSERT_EQ(model->phase(), LensPhase::ready);
    ASSERT_TRUE(model->tree());
    EXPECT_EQ(model->scannedVolume(), model->volume());
    EXPECT_EQ(model->focus(), &model->tree()->root());
    ASSERT_TRUE(model->layout());
    EXPECT_EQ(model->layout()->focus, model->focus());
    // The fixture folder is left out of home scans: only Documents and Music are drawn.
    const auto* fixture = model->tree()->root().node(rig.home.str() + "/.daziru-fixture");
    EXPECT_TRUE(fixture == nullptr || fixture->fileCount() == 0);
    EXPECT_EQ(model->layout()->rings[0].size(), 2u);
    EXPECT_FALSE(model->needsAccess());

    auto lines = rig.lensLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "lens: scan started " + rig.home.str() + " crossVolumes=false");
    // The two files are a.txt and b.txt. The one on Stick lies inside the fixture folder and is
    // not counted for the home.
    EXPECT_TRUE(lines[1].starts_with("lens: scan finished 2 files, ")) << lines[1];
    EXPECT_TRUE(lines[1].find(" folders, ") != std::string::npos &&
                lines[1].find(" bytes, 0 unreadable, ") != std::string::npos && lines[1].ends_with(" s"))
        << lines[1];
    EXPECT_EQ(lines[2], "lens: sunburst with " + std::to_string(model->layout()->arcs.size()) + " segments");
    EXPECT_EQ(rig.spoken,
              (std::vector<std::string>{"lens_scan | lens: scan started", "lens_done | lens: scan finished"}));
    EXPECT_EQ(rig.impacts, 1);

    // The reveal ends 0.86 s after the chart appears.
    ASSERT_TRUE(model->revealStart());
    // 0.85 s is just short of the end and 0.85 + 0.02 = 0.87 s just past it, which pins the time
    // to within 0.02 s.
    rig.scheduler.advance(0.85);
    EXPECT_TRUE(model->revealStart());
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(model->revealStart());
}

TEST(DiskLensModel, EmptyVolumesFailuresAndAccess) {
    LensRig rig;
    rig.home.makeDir(".daziru-fixture/volumes/Empty");
    rig.home.makeDir(".daziru-fixture/volumes/Gone");
    auto model = rig.make();
    model->choose(named(*model, "Empty"));
    model->startScan();
    ASSERT_TRUE(rig.settled(*model));
    EXPECT_EQ(model->phase(), LensPhase::ready);
    // An empty volume is a finished scan, not a failure: there is a layout, but it has no arcs.
    // The spoken trigger stays the same and just the group changes to "nothing".
    EXPECT_TRUE(model->layout()->arcs.empty());
    EXPECT_EQ(rig.lensLines().back(), "lens: sunburst with 0 segments");
    EXPECT_EQ(rig.spoken.back(), "nothing | lens: scan finished");

    // A volume whose folder vanished fails; the chart state it cleared stays cleared.
    fs::remove(rig.home / ".daziru-fixture/volumes/Gone");
    model->choose(named(*model, "Gone"));
    model->startScan();
    ASSERT_TRUE(rig.settled(*model));
    EXPECT_EQ(model->phase(), LensPhase::failed);
    EXPECT_TRUE(rig.lensLines().back().starts_with("lens: scan failed ")) << rig.lensLines().back();
    EXPECT_EQ(rig.spoken.back(), "denied | lens: scan failed");
    EXPECT_FALSE(model->tree());

    // Unreadable folders ask for access only when it is missing.
    rig.home.makeDir("Locked/inner");
    fs::permissions(rig.home / "Locked", fs::perms::none);
    model->choose(model->volumes().front());
    // One model is scanned twice, so the answer must be worked out anew for each scan and not kept
    // from the one before.
    for (bool access : {true, false}) {
        rig.access = access;
        model->startScan();
        ASSERT_TRUE(rig.settled(*model));
        // Running as root the folder stays readable; then there is nothing to ask for.
        bool unreadable = model->tree()->unreadableDirectoryCount() > 0;
        EXPECT_EQ(model->needsAccess(), unreadable && !access);
    }
    // Gives the permissions back, since an ordinary user could not look into the folder or delete
    // its contents otherwise.
    fs::permissions(rig.home / "Locked", fs::perms::owner_all);
}

TEST(DiskLensModel, ChoosingAndRefreshingVolumes) {
    LensRig rig;
    rig.home.writeFile("a.txt", "a");
    rig.home.makeDir(".daziru-fixture/volumes/Stick");
    auto model = rig.make();
    model->startScan();
    ASSERT_TRUE(rig.settled(*model));
    rig.log.clear();

    // The chosen volume again: the picker closes with haptic and tick, the tree stays.
    model->setPickerOpen(true);
    model->choose(model->volume());
    EXPECT_FALSE(model->pickerOpen());
    EXPECT_EQ(rig.haptics, 1);
    EXPECT_TRUE(model->tree());
    EXPECT_EQ(model->phase(), LensPhase::ready);

    // Another volume clears the chart and goes idle without scanning.
    model->choose(named(*model, "Stick"));
    EXPECT_EQ(model->volume().name, "Stick");
    EXPECT_FALSE(model->tree());
    EXPECT_FALSE(model->layout());
    EXPECT_EQ(model->phase(), LensPhase::idle);

    // During a scan, choosing stops it with its log line.
    model->startScan();
    // Chosen before the scheduler has run, so the scan is certainly still under way.
    model->choose(model->volumes().front());
    EXPECT_EQ(model->phase(), LensPhase::idle);
    EXPECT_EQ(model->live(), LensLive{});
    EXPECT_EQ(rig.lensLines().back(), "lens: scan stopped");
    // Runs whatever the stopped scan had left queued. A late result would move the phase away from
    // idle here.
    rig.scheduler.settle();
    EXPECT_EQ(model->phase(), LensPhase::idle); // the cancelled scan reports nothing

    // An unmounted volume falls back to the home entry; capacities are read afresh.
    model->choose(named(*model, "Stick"));
    // Stick is the chosen volume at this point, so the refresh has to drop it from the list and
    // also replace the choice.
    fs::remove(rig.home / ".daziru-fixture/volumes/Stick");
    model->refreshVolumes();
    EXPECT_EQ(model->volumes().size(), 1u);
    EXPECT_EQ(model->volume().kind, LensVolume::Kind::home);

    model->toggleCrossVolumes();
    EXPECT_TRUE(model->crossesVolumes());
    model->startScan();
    // Read straight after startScan(), with no scheduler run between: the start line is written at
    // once and shows the setting as toggled just before.
    EXPECT_EQ(rig.lensLines().back(), "lens: scan started " + rig.home.str() + " crossVolumes=true");
    ASSERT_TRUE(rig.settled(*model));
}

TEST(DiskLensModel, RestartingAScanStaysScanning) {
    LensRig rig;
    for (int i = 0; i < 40; ++i) rig.home.writeFile("F" + std::to_string(i) + "/x.txt", "x");
    auto model = rig.make();
    model->startScan();
    // Forgets the changes of the first start, so the count below covers just the restart.
    rig.phases.clear();
    model->startScan();
    EXPECT_EQ(model->phase(), LensPhase::scanning);
    // Listeners must not see idle between the two scans, although the first one is cancelled on
    // the way.
    EXPECT_EQ(std::count(rig.phases.begin(), rig.phases.end(), LensPhase::idle), 0);
    ASSERT_TRUE(rig.settled(*model));
    EXPECT_EQ(model->phase(), LensPhase::ready);
    // One finished line for two starts: the scan that was replaced does not report.
    EXPECT_EQ(rig.log.linesStartingWith("lens: scan finished").size(), 1u);
}

TEST(DiskLensModel, ReplayGrowsTheLiveRingAndFoldsTheRest) {
    LensRig rig(std::map<std::string, std::string>{{"DAZIRU_LENS_REPLAY", "0.3"}});
    // Sixty equal folders: at the last frame the first 48 get segments, the other 12 one grey rest.
    for (int i = 0; i < 60; ++i) {
        std::string name = (i < 10 ? "F0" : "F") + std::to_string(i);
        rig.home.writeFile(name + "/x.txt", std::string(4096, 'x'));
    }
    auto model = rig.make();
    model->startScan();
    // Waits for the first replay frame: the live ring has a stamp and bytes, while the finished
    // tree is held back until the growth has played.
    ASSERT_TRUE(rig.scheduler.drainUntil(
        [&] {
            return model->live().stamp.has_value() && model->live().bytes > 0 && !model->tree() &&
                   !rig.log.linesStartingWith("lens: replaying").empty();
        },
        20));
    EXPECT_EQ(rig.log.linesStartingWith("lens: replaying").back(), "lens: replaying growth over 0.3 s");
    EXPECT_EQ(model->phase(), LensPhase::scanning);
    auto first = model->live();
    // The growth of 0.3 s plays in three frames 0.1 s apart. The wait above ended on the first.
    rig.scheduler.advance(0.1); // frame 2
    rig.scheduler.advance(0.1); // frame 3, full sizes
    auto last = model->live();
    EXPECT_FALSE(model->tree());
    ASSERT_EQ(last.entries.size(), 49u);
    // 48 of 60 equal shares end at 48 / 60 = 0.8 of the circle, and the rest takes 0.8 to 1.0.
    // With it there are 48 + 1 = 49 entries.
    EXPECT_NEAR(last.entries[47].end, 0.8, 1e-9);
    EXPECT_EQ(last.entries[48], (LensLiveEntry{std::nullopt, last.entries[48].bytes, 12, last.entries[47].end, 1.0,
                                               RGB{0.36, 0.38, 0.5}}));
    // Names keep the colour of their first segment; the seventh name wraps around to colour 0.
    int seventh = 0;
    EXPECT_EQ(last.files, 60);
    EXPECT_EQ(last.previous.size(), first.entries.size());
    for (const auto& entry : last.entries) {
        // The grey rest stands for twelve folders, so it has no name and no colour index.
        if (!entry.name) continue;
        int index = model->liveColors().at(*entry.name);
        // The palette has six colours and indexes go on counting: index 5 takes the last colour
        // and index 6 gives 6 % 6 = 0.
        EXPECT_EQ(LensLayout::palette[std::size_t(index) % 6], entry.color);
        if (index == 6) {
            ++seventh;
            EXPECT_EQ(entry.color, LensLayout::palette[0]);
        }
    }
    EXPECT_EQ(seventh, 1);
    // One more step of 0.1 s after the full-size frame, and the held-back tree is shown.
    rig.scheduler.advance(0.1);
    EXPECT_EQ(model->phase(), LensPhase::ready);
    EXPECT_TRUE(model->tree());
    EXPECT_EQ(model->live(), last); // the last frame stays while the chart is shown
}

TEST(DiskLensModel, OffsetsParseTwoNumbers) {
    // The text is split at commas, and pieces that are empty or not a number are dropped; exactly
    // two must remain. ",3,x,4," leaves 3 and 4. "12, -40" leaves just 12, as the blank spoils the
    // second piece, and "1,2,3" leaves one too many.
    const std::pair<std::optional<std::string_view>, std::optional<LensPoint>> cases[] = {
        {"12,-40", LensPoint{12, -40}},
        {"1.5,,2", LensPoint{1.5, 2}},
        {",3,x,4,", LensPoint{3, 4}},
        {"12, -40", std::nullopt},
        {"1,2,3", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, point] : cases) EXPECT_EQ(LensHooks::offset(text), point) << text.value_or("<none>");
}
