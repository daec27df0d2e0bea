/*
 * Gives the drives tests a model that runs on a test clock against a fake service. A test sets the
 * rig's fields and the fake's answers, then calls make() or started(), which build the environment
 * and the services from those fields, create the model and attach the scripted run. The callbacks
 * passed to the model write into the rig, and the rig owns the settings and the scheduler, so the
 * rig has to outlive the model.
 */
#pragma once

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vuzavo::test {

// An internal drive is built in and can be neither ejected nor erased; any other is a USB drive
// that can be both. free is not checked against the fixed capacity of 64 GB, so a test may pass
// more.
inline DriveItem driveItem(std::string id, std::string name, bool internal = false, std::int64_t free = 50'000'000'000) {
    DriveItem drive;
    drive.id = std::move(id);
    drive.name = std::move(name);
    // Reads drive.id, since the parameter id has already been moved from.
    drive.mediaName = "Media " + drive.id;
    drive.fileSystemName = "ExFAT";
    drive.capacity = 64'000'000'000;
    drive.free = free;
    drive.link = internal ? DriveLink::builtIn : DriveLink::usb;
    drive.isInternal = internal;
    drive.isEjectable = !internal;
    drive.isWritable = true;
    drive.canFormat = !internal;
    if (internal) drive.formatBlock = "internal";
    return drive;
}

// A drives service whose answers the test sets; it records what was asked of it. A listing can
// be held at its start until the test lets it go.
class FakeDrivesService : public DrivesService {
public:
    std::vector<DriveItem> volumes() override {
        std::unique_lock lock(mutex_);
        // Counted before the hold, so a held listing already shows in waitForListings().
        ++listings;
        listingStarted_.notify_all();
        // The wait gives up the mutex, so release() can get in. The failure flag and the list are
        // read after it, so what a test changes during the hold is what this listing returns.
        released_.wait(lock, [&] { return !holdListing; });
        if (listingFails) throw DrivesFailure::failed("the bus does not answer");
        return list;
    }
    std::optional<std::string> readOnlyReason() override { return readOnly; }
    std::vector<DriveFormatChoice> formatChoices() override { return choices; }
    void eject(const DriveItem& drive) override {
        std::lock_guard lock(mutex_);
        // Recorded before the failure is thrown, so a refused eject counts as asked for.
        ejected.push_back(drive.id);
        if (ejectFails) throw DrivesFailure::failed("busy");
    }
    DriveSpeedOutcome speedTest(const std::string& id, std::int64_t size, const SpeedProgress& progress,
                                std::stop_token stop) override {
        for (const auto& reading : readings) progress(reading);
        // Kept before the exits below, so a cancelled or failed test leaves its callback behind
        // too.
        lateProgress = progress;
        // A cancel is looked at before a set failure, and both come before the id is recorded, so
        // tested names the tests that ran to their end.
        if (stop.stop_requested() || cancelTest) throw DrivesFailure::cancelled();
        if (speedFailure) throw *speedFailure;
        std::lock_guard lock(mutex_);
        tested.push_back(id);
        return {300'000'000, 400'000'000, size, 800'000'000};
    }
    DriveItem format(const DriveItem& drive, DriveFormatChoice, const std::string& name, const FormatProgress& progress,
                     std::stop_token) override {
        for (const auto& fraction : formatReports) progress(fraction);
        std::lock_guard lock(mutex_);
        // Noted before a set failure is thrown, so a refused erase is in the list as well.
        erased.push_back(drive.id + " as " + name);
        if (formatFailure) throw *formatFailure;
        DriveItem made = drive;
        // A new id, as if the erase had made a new volume. list is left alone, so the next listing
        // does not show it unless the test adds it.
        made.id = drive.id + "-new";
        made.name = name;
        return made;
    }

    // Waits (in real time) until `count` listings have started.
    void waitForListings(int count) {
        std::unique_lock lock(mutex_);
        // After five seconds it returns without failing the test itself, so a listing that never
        // starts shows in the caller's next checks.
        listingStarted_.wait_for(lock, std::chrono::seconds(5), [&] { return listings >= count; });
    }
    void release() {
        {
            // The flag changes under the lock; otherwise a listing could miss the wake-up between
            // testing the flag and starting to wait.
            std::lock_guard lock(mutex_);
            holdListing = false;
        }
        released_.notify_all();
    }

    std::vector<DriveItem> list;
    std::optional<std::string> readOnly;
    std::vector<DriveFormatChoice> choices{kAllDriveFormatChoices.begin(), kAllDriveFormatChoices.end()};
    bool holdListing = false;
    bool listingFails = false;
    bool ejectFails = false;
    bool cancelTest = false;
    std::vector<DriveSpeedReading> readings;
    SpeedProgress lateProgress; // the latest test's progress callback, kept for reports after its end
    std::optional<DrivesFailure> speedFailure;
    std::vector<std::optional<double>> formatReports;
    std::optional<DrivesFailure> formatFailure;

    int listings = 0;
    std::vector<std::string> ejected;
    std::vector<std::string> tested;
    std::vector<std::string> erased;

private:
    std::mutex mutex_;
    std::condition_variable listingStarted_;
    std::condition_variable released_;
};

// A Drives model over a service of the test's choosing, on the test clock, with the voice and
// sounds recorded, the settings in memory and the volume watch in the test's hand.
struct DrivesRig {
    // Declared first and so destroyed last, after the scripted run that was given a reference to
    // it.
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::shared_ptr<FakeDrivesService> fake = std::make_shared<FakeDrivesService>();
    // The fake unless a test puts another service here, which has to happen before the model is
    // made.
    std::shared_ptr<DrivesService> service = fake;
    daziru::platform::MemoryDefaults defaults;
    LaunchHooks hooks;
    std::unique_ptr<ScriptedRun> script;
    std::optional<std::string> demo;
    bool realDemo = false;
    bool storesResults = true;
    std::vector<std::string> spoken; // "group | trigger"
    int ticks = 0;
    int whooshes = 0;
    int impacts = 0;
    std::function<void()> volumesChanged;
    std::weak_ptr<void> watch; // alive while the model watches the volumes

    DrivesEnvironment environment() {
        // Copies the fields as they stand at this moment; later changes to the rig's demo or
        // service do not reach a model already made.
        DrivesEnvironment environment;
        environment.service = service;
        environment.demo = demo;
        environment.realDemo = realDemo;
        environment.defaults = &defaults;
        environment.storesResults = storesResults;
        return environment;
    }
    DrivesServices services() {
        DrivesServices services;
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string& trigger, bool) {
            spoken.push_back(group + " | " + trigger);
        };
        services.tick = [this] { ++ticks; };
        services.whoosh = [this] { ++whooshes; };
        services.impact = [this] { ++impacts; };
        services.finishFeedback = [] {};
        services.reducedMotion = [] { return false; };
        services.watchVolumes = [this](std::function<void()> changed) -> std::shared_ptr<void> {
            // Kept so that a test can call it whenever it wants a mount event.
            volumesChanged = std::move(changed);
            auto made = std::make_shared<int>(0);
            // The rig's reference is weak and the returned one is the model's, so this expires
            // when the model lets go of its watch.
            watch = made;
            return made;
        };
        return services;
    }
    // The model, with the frame's scripted run playing the hooks.
    std::unique_ptr<DrivesModel> make() {
        // The old run was attached to an earlier model, so it goes before a new one is made.
        script.reset();
        auto model = std::make_unique<DrivesModel>(environment(), services());
        script = std::make_unique<ScriptedRun>(scheduler);
        // Attached before start(), so the hooks are in place when the first listing arrives.
        script->drive(*model, DrivesHooks::parse(hooks));
        return model;
    }
    // Started, with the first listing done.
    std::unique_ptr<DrivesModel> started() {
        auto model = make();
        model->start();
        settle();
        return model;
    }
    // A scheduler that does not come to rest fails the test here, but the test runs on.
    void settle() { EXPECT_TRUE(scheduler.settle()); }
};

} // namespace vuzavo::test
