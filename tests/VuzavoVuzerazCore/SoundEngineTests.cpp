/*
 * Runs SoundEngine on a test clock, with a fake output that notes each call in a Record the test
 * can read. Unmuting builds the output through the factory on first need, sets its volume and
 * starts it; muting pauses it but keeps it. The sound counters work apart from all this, so they
 * also rise while the engine is paused or has no output.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vuzavo;

namespace {

// The engine owns the output, so what the test wants to see lives in a Record outside it. The
// output holds just a reference: declare the Record before the engine.
struct FakeOutput : AudioOutput {
    struct Record {
        int built = 0;
        int starts = 0;
        int pauses = 0;
        // No volume set in these tests is negative, so -1 shows that setVolume was not called.
        float volume = -1;
        bool running = false;
        bool failStart = false;
    };
    explicit FakeOutput(Record& record) : record(record) {}
    bool start(std::string& error) override {
        ++record.starts;
        if (record.failStart) {
            error = "device busy";
            return false;
        }
        record.running = true;
        return true;
    }
    void pause() override {
        ++record.pauses;
        record.running = false;
    }
    bool isRunning() const override { return record.running; }
    void setVolume(float volume) override { record.volume = volume; }
    Record& record;
};

AudioOutputFactory fakeOutputs(FakeOutput::Record& record) {
    return [&record](Synth&) {
        ++record.built;
        return std::make_unique<FakeOutput>(record);
    };
}

} // namespace

TEST(SoundEngine, TicksAreThrottledToOnePerSeventyMilliseconds) {
    TestScheduler scheduler;
    SoundEngine sound(scheduler, {});
    sound.tick();
    scheduler.advance(0.05);
    sound.tick(); // 50 ms after the accepted one: dropped
    EXPECT_EQ(sound.counters().ticks, 1);
    // Only accepted ticks start the interval. If the one dropped at 50 ms had restarted it, the
    // next would come 30 ms later and be dropped too.
    scheduler.advance(0.03);
    sound.tick(); // 80 ms after it: counted
    EXPECT_EQ(sound.counters().ticks, 2);
    scheduler.advance(0.069);
    sound.tick(); // 69 ms: still too soon
    EXPECT_EQ(sound.counters().ticks, 2);
    sound.whoosh();
    sound.whoosh();
    sound.impact();
    EXPECT_EQ(sound.counters().whooshes, 2);
    EXPECT_EQ(sound.counters().impacts, 1);
}

TEST(SoundEngine, CountersWrapAround) {
    SynthCounters counters;
    counters.impacts = std::numeric_limits<std::int32_t>::max();
    // A plain increment of a signed maximum would be undefined behaviour; raise has to step to the
    // minimum instead.
    SynthCounters::raise(counters.impacts);
    EXPECT_EQ(counters.impacts, std::numeric_limits<std::int32_t>::min());
}

TEST(SoundEngine, MuteAndUnmuteDriveTheOutput) {
    TestScheduler scheduler;
    FakeOutput::Record record;
    SoundEngine sound(scheduler, fakeOutputs(record));
    daziru::platform::LogCapture log;

    sound.setMuted(true, 1); // before any unmute: builds nothing
    EXPECT_EQ(record.built, 0);
    EXPECT_TRUE(log.lines().empty());

    sound.setMuted(false, 0.5f);
    EXPECT_EQ(record.built, 1);
    // The engine scales the volume by 0.45: 0.5 gives 0.225, and 1 gives 0.45 below.
    EXPECT_FLOAT_EQ(record.volume, 0.225f);
    EXPECT_TRUE(sound.isRunning());
    sound.setMuted(false, 1); // already running: new volume, no second start
    EXPECT_FLOAT_EQ(record.volume, 0.45f);
    EXPECT_EQ(record.starts, 1);
    sound.setMuted(true, 1);
    EXPECT_FALSE(sound.isRunning());
    sound.tick(); // counted while paused, heard on resume
    sound.setMuted(false, 0);
    EXPECT_EQ(record.built, 1);
    EXPECT_EQ(record.pauses, 1);
    EXPECT_EQ(sound.counters().ticks, 1);
    // One line for each real start, the first unmute and the resume; the volume change in between
    // logs nothing.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"sound: engine running", "sound: engine running"}));
}

TEST(SoundEngine, MissingOrFailingOutputIsLoggedAndRetried) {
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    SoundEngine silent(scheduler, {});
    silent.setMuted(false, 1);
    silent.setMuted(false, 1);
    silent.tick();
    EXPECT_FALSE(silent.hasOutput());
    EXPECT_EQ(silent.counters().ticks, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"sound: no output device", "sound: no output device"}));

    log.clear();
    FakeOutput::Record record;
    record.failStart = true;
    SoundEngine failing(scheduler, fakeOutputs(record));
    failing.setMuted(false, 1);
    // The output built above reads this same Record, so its next start succeeds without a new one
    // being made.
    record.failStart = false;
    failing.setMuted(false, 1);
    EXPECT_EQ(record.built, 1); // the output is kept and started again
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"sound: engine did not start: device busy", "sound: engine running"}));
}
