#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/AppsRemovalNote.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/Support/InodeFlag.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <linux/fs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <memory>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::test::writeApp;

namespace {

// Fixture operations whose Trash move fails for one chosen item, and whose tool runs do what
// `afterTool` does (an installer removing its application).
class FailingUninstallOperations final : public daziru::uninstall::FileOperations {
public:
    FailingUninstallOperations(std::shared_ptr<daziru::uninstall::FileOperations> inner, std::string failing,
                               std::function<void()> afterTool = {})
        : inner_(std::move(inner)), failing_(std::move(failing)), afterTool_(std::move(afterTool)) {}
    bool isApplicationRunning(const std::string& id) override { return inner_->isApplicationRunning(id); }
    daziru::uninstall::TerminationOutcome terminateApplication(const std::string& id,
                                                               std::chrono::milliseconds timeout) override {
        return inner_->terminateApplication(id, timeout);
    }
    bool bootOut(const daziru::uninstall::LaunchJob& job) override { return inner_->bootOut(job); }
    bool itemExists(const std::string& path) override { return inner_->itemExists(path); }
    bool requiresAuthorization(const std::string& path) override {
        return fs::path(path).filename() == locked || inner_->requiresAuthorization(path);
    }
    daziru::platform::Expected<std::optional<std::string>, daziru::uninstall::TrashMoveError>
    moveToTrash(const daziru::platform::PinnedItem& item) override {
        const std::string& path = item.path;
        if (fs::path(path).filename() == failing_) {
            return daziru::platform::unexpected(
                refusal.value_or(daziru::uninstall::TrashMoveError(std::error_code(EACCES, std::generic_category()))));
        }
        return inner_->moveToTrash(item);
    }
    // How the Trash refuses the failing item (permission denied unless set), and an item whose
    // folder we may not change.
    std::optional<daziru::uninstall::TrashMoveError> refusal;
    std::string locked;
    ToolRun runTool(const std::vector<std::string>& arguments) override {
        ToolRun run = inner_->runTool(arguments);
        if (afterTool_) afterTool_();
        return run;
    }

private:
    std::shared_ptr<daziru::uninstall::FileOperations> inner_;
    std::string failing_;
    std::function<void()> afterTool_;
};

struct RunRig {
    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::vector<std::string> spoken;
    std::shared_ptr<FailingUninstallOperations> operations; // of the last model made

    // A home of the Linux layout holds a Flatpak with its sandbox data instead.
    explicit RunRig(bool linuxHome = false) {
        if (linuxHome) {
            home.writeFile(".daziru-fixture/layout", "linux");
            home.writeFile(".local/share/flatpak/app/org.example.Notes/current/active/files/bin/notes", "notes");
            home.writeFile(".local/share/flatpak/exports/share/applications/org.example.Notes.desktop",
                           "[Desktop Entry]\nType=Application\nName=Notes\n");
            home.writeFile(".var/app/org.example.Notes/config/notes.conf", "conf");
            return;
        }
        writeApp(home / "Applications/Scribe.app", "com.maker.editor", "Scribe");
        writeApp(home / "Applications/Painter.app", "com.maker.painter", "Painter");
        home.writeFile("Library/Preferences/com.maker.editor.plist", "prefs");
        home.writeFile("Library/Caches/com.maker.editor/x", "cache");
        home.writeFile("Library/Preferences/com.maker.painter.plist", "paint");
    }
    std::unique_ptr<AppsModel> make(std::string failing = {}, std::function<void()> afterTool = {}) {
        AppsServices services;
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string&, bool, std::optional<int>) {
            spoken.push_back(group);
        };
        services.measure = [](const std::string&) { return std::int64_t(1); };
        services.alignmentFeedback = [] {};
        auto environment = AppsEnvironment::make();
        operations = std::make_shared<FailingUninstallOperations>(environment.operations, failing, std::move(afterTool));
        environment.operations = operations;
        auto model = std::make_unique<AppsModel>(environment, services);
        model->loadIfNeeded(false);
        EXPECT_TRUE(scheduler.settle());
        return model;
    }
    // Lets workers finish and moves the clock timer by timer until `done` holds.
    bool runUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 100; ++step) {
            if (!scheduler.settle()) return false;
            if (done()) return true;
            if (!scheduler.advanceToNextTimer()) return done();
        }
        return done();
    }
    InstalledApp app(const AppsModel& model, const std::string& name) {
        for (const auto& app : model.apps()) {
            if (app.name == name) return app;
        }
        ADD_FAILURE() << name;
        return {};
    }
};

TEST(AppsRun, ConfirmedUninstallTrashesEverythingPacedAndLogged) {
    RunRig rig;
    auto model = rig.make();
    const auto scribe = rig.app(*model, "Scribe");
    model->request(AppsOperation::uninstall, {scribe});
    EXPECT_TRUE(model->isBusy());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    ASSERT_EQ(model->pending()->size(), 1u);
    EXPECT_EQ(model->pending()->front().plan.leftovers.size(), 2u);

    // A second request while confirming is ignored.
    model->request(AppsOperation::uninstall, {rig.app(*model, "Painter")});
    EXPECT_EQ(model->pending()->size(), 1u);

    const double started = rig.scheduler.now();
    model->confirm();
    model->confirm(); // one run only
    ASSERT_TRUE(model->run().has_value());
    EXPECT_TRUE(model->isBusy());
    ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
    EXPECT_GE(rig.scheduler.now() - started, 1.7 - 1e-9);
    EXPECT_FALSE(model->run().has_value());

    const auto& result = *model->result();
    EXPECT_EQ(result.removedCount, 3);
    EXPECT_GT(result.freed, 0);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_FALSE(fs::exists(rig.home / "Applications/Scribe.app"));
    EXPECT_FALSE(fs::exists(rig.home / "Library/Caches/com.maker.editor"));
    EXPECT_TRUE(fs::exists(rig.home / ".Trash/Scribe.app"));
    EXPECT_TRUE(fs::exists(rig.home / ".Trash/com.maker.editor.plist"));

    auto lines = rig.log.lines();
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    const auto confirmLine = at("ui: apps confirm");
    const auto removing = at("phase: apps removing");
    const auto bundle = at("apps: trashed ~/Applications/Scribe.app");
    const auto freed =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("apps: 3 items trashed", 0) == 0; }) -
        lines.begin();
    const auto done = at("phase: apps result");
    EXPECT_LT(confirmLine, removing);
    EXPECT_LT(removing, bundle);
    EXPECT_LT(bundle, freed);
    EXPECT_LT(freed, done);
    EXPECT_LT(done, static_cast<long>(lines.size()));
    // The application goes before what belongs to it.
    EXPECT_LT(bundle, at("apps: trashed ~/Library/Caches/com.maker.editor"));
    EXPECT_LT(bundle, at("apps: trashed ~/Library/Preferences/com.maker.editor.plist"));
    // One summary per run; what lies in the Trash is not called freed.
    EXPECT_EQ(rig.log.linesStartingWith("apps: freed "), std::vector<std::string>{});
    EXPECT_EQ(rig.log.linesStartingWith("apps: 3 items trashed"),
              std::vector<std::string>{"apps: 3 items trashed, 0 removed by their installer, 0 need administrator, "
                                       "0 failed; moved " +
                                       std::to_string(result.freed) + " bytes to the Trash, freed 0 bytes for good"});
    EXPECT_EQ(rig.spoken.back(), "apps_done");

    model->dismissResult();
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->apps().size(), 1u); // the catalogue was read again
}

TEST(AppsRun, FailureOnOneItemDoesNotStopTheNextApplication) {
    RunRig rig;
    auto model = rig.make("com.maker.editor.plist");
    model->request(AppsOperation::uninstall, {rig.app(*model, "Scribe"), rig.app(*model, "Painter")});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    ASSERT_EQ(model->pending()->size(), 2u);
    model->confirm();
    std::vector<int> indexes;
    ASSERT_TRUE(rig.runUntil([&] {
        if (model->run() && (indexes.empty() || indexes.back() != model->run()->index))
            indexes.push_back(model->run()->index);
        return model->result().has_value();
    }));
    EXPECT_EQ(indexes, (std::vector<int>{0, 1}));
    const auto& result = *model->result();
    EXPECT_EQ(result.removedCount, 4); // Scribe's cache and bundle, Painter's preferences and bundle
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(fs::path(result.failed[0]).filename(), "com.maker.editor.plist");
    EXPECT_EQ(
        rig.log.linesStartingWith("apps: FAILED "),
        std::vector<std::string>{"apps: FAILED trashFailed(code: 13) ~/Library/Preferences/com.maker.editor.plist"});
    EXPECT_FALSE(fs::exists(rig.home / "Applications/Painter.app"));
}

// An application the Trash will not take stays whole: the result names it with why its bundle
// stayed and what would help, the log says the Trash's own words, and its data is untouched.
TEST(AppsRun, AnApplicationTheTrashRefusesStaysWholeAndTheResultSaysWhy) {
    RunRig rig;
    auto model = rig.make("Scribe.app");
    const std::string bundle = (rig.home / "Applications/Scribe.app").string();
    rig.operations->refusal = daziru::uninstall::TrashMoveError(std::error_code(EIO, std::generic_category()),
                                                                "no free name in the Trash for " + bundle, true);
    model->request(AppsOperation::uninstall, {rig.app(*model, "Scribe")});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    ASSERT_EQ(model->pending()->front().plan.leftovers.size(), 2u);
    model->confirm();
    ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));

    const auto& result = *model->result();
    EXPECT_EQ(result.removedCount, 0);
    EXPECT_EQ(result.failed, std::vector<std::string>{bundle});
    EXPECT_EQ(result.failureKeys, (std::map<std::string, std::string>{{bundle, "apps.why.trashFull"}}));
    EXPECT_EQ(result.stayed, std::vector<std::string>{"Scribe"});
    EXPECT_EQ(rig.log.linesStartingWith("apps: FAILED "),
              std::vector<std::string>{"apps: FAILED noFreeTrashName ~/Applications/Scribe.app: no free name in the "
                                       "Trash for " +
                                       bundle + "; emptying the Trash makes room"});
    EXPECT_EQ(rig.log.linesStartingWith("apps: trashed "), std::vector<std::string>{});
    EXPECT_EQ(daziru::test::readFile(rig.home / "Library/Caches/com.maker.editor/x"), "cache");
    EXPECT_EQ(daziru::test::readFile(rig.home / "Library/Preferences/com.maker.editor.plist"), "prefs");
}

// Where the application's folder is not ours to change, the confirmation offers nothing of it, so
// a confirmed run cannot leave it half removed; and what the sheet showed locked is never tried,
// even when the lock went before Confirm, while the rest of the selection goes.
TEST(AppsRun, AnApplicationThatCannotBeMovedIsOfferedWithNothingOfIt) {
    RunRig rig;
    auto model = rig.make();
    rig.operations->locked = "Scribe.app";
    model->request(AppsOperation::uninstall, {rig.app(*model, "Scribe"), rig.app(*model, "Painter")});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    const auto& entries = *model->pending();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].cannotMove);
    EXPECT_TRUE(entries[0].plan.leftovers.empty());
    EXPECT_FALSE(entries[1].cannotMove);
    EXPECT_FALSE(entries[1].plan.leftovers.empty());
    rig.operations->locked.clear();
    model->confirm();
    ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
    EXPECT_EQ(model->result()->needsAdmin, std::vector<std::string>{(rig.home / "Applications/Scribe.app").string()});
    EXPECT_EQ(model->result()->stayed, std::vector<std::string>{"Scribe"});
    EXPECT_EQ(daziru::test::readFile(rig.home / "Library/Caches/com.maker.editor/x"), "cache");
    EXPECT_TRUE(fs::exists(rig.home / "Applications/Scribe.app"));
    EXPECT_EQ(rig.log.linesStartingWith("apps: not attempted "),
              std::vector<std::string>{"apps: not attempted ~/Applications/Scribe.app (notWritable: ~/Applications)"});
    EXPECT_FALSE(fs::exists(rig.home / "Applications/Painter.app"));
}

// Every file and link below the home as it is (a link by where it leads, a folder by its name),
// the Trash left out: what a run took is exactly what is missing afterwards.
std::map<std::string, std::string> homeFiles(const fs::path& home) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(home).string();
        // The Trash, and this application's own state beside it.
        if (relative.starts_with(".local/share/Trash") || relative.starts_with(".local/share/VuzavoVuzeraz")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            files[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            files[relative] = daziru::test::readFile(it->path());
        } else {
            files[relative] = "/";
        }
    }
    return files;
}

// The files of a home as they were, without the given items and what lies below each.
std::map<std::string, std::string> withoutTrees(std::map<std::string, std::string> files,
                                                const std::vector<std::string>& gone) {
    for (const auto& item : gone) {
        EXPECT_EQ(files.erase(item), 1u) << item;
        std::erase_if(files, [&](const auto& file) { return file.first.starts_with(item + "/"); });
    }
    return files;
}

// A home program is what its entry runs, followed through links inside the home; one that lies
// outside the home, or that a flag or its folder's rights hold back, is offered with nothing of
// it and its reason, and the result names the reason; a picture the user picked as its icon is
// the user's. Each case compares every file of the home before and after the run.
TEST(AppsRun, AHomeProgramGoesWithItsLinksAndLeavesWhatIsNotItsOwn) {
    using Cause = daziru::uninstall::MoveBlock::Cause;
    struct Case {
        const char* name;
        std::function<void(FixtureHome&, const fs::path& elsewhere)> build;
        std::vector<std::string> gone;        // relative to the home; empty: nothing of it goes
        std::optional<Cause> cause;           // why it is offered with nothing of it
        std::optional<std::string> blockedAt; // what holds it back, relative to the home ("" for outside)
    };
    // The reason the result gives for each, the one the sheet gave: the flag, the home's edge,
    // or that the user's own folder is only read-only.
    const std::map<Cause, std::string> reasons = {{Cause::outsideHome, "apps.why.outside"},
                                                  {Cause::immutable, "apps.why.immutable"},
                                                  {Cause::readOnly, "apps.why.readOnly"}};
    const std::string elf("\x7f" "ELF\x02\x01\x01\0AI\x02", 11);
    const auto write = [](const fs::path& file, const std::string& contents) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    };
    const auto entry = [](FixtureHome& home, const std::string& id, const std::string& body) {
        home.writeFile(".local/share/applications/" + id + ".desktop",
                       "[Desktop Entry]\nType=Application\nName=" + id + "\n" + body);
    };
    const auto appImage = [&](FixtureHome& home, const fs::path& file, const std::string& id) {
        write(file, elf + std::string(4000, 'a'));
        fs::permissions(file, fs::perms::owner_all);
        entry(home, id, "Exec=" + (home / "Applications" / file.filename()).string() + " %F\nIcon=" + id + "\n");
        home.writeFile(".local/share/icons/hicolor/48x48/apps/" + id + ".png", "png");
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"Drafty",
         [&](FixtureHome& home, const fs::path&) {
             home.writeFile("opt/drafty/drafty", std::string(150000, 'd'));
             home.writeFile("opt/drafty/lib/core.so", std::string("\x7f" "ELF", 4) + "core");
             fs::create_directories(home / ".local/bin");
             fs::create_symlink(home / "opt/drafty/drafty", home / ".local/bin/drafty");
             entry(home, "Drafty", "Exec=" + (home / ".local/bin/drafty").string() + " %U\nIcon=drafty\n");
             home.writeFile(".local/share/icons/hicolor/48x48/apps/drafty.png", "png");
         },
         {"opt/drafty", "opt/drafty/drafty", "opt/drafty/lib", "opt/drafty/lib/core.so", ".local/bin/drafty",
          ".local/share/applications/Drafty.desktop", ".local/share/icons/hicolor/48x48/apps/drafty.png"},
         std::nullopt, std::nullopt},
        {"Bigapp",
         [&](FixtureHome& home, const fs::path& elsewhere) {
             write(elsewhere / "bigapp/bin/bigapp", std::string(205000, 'b'));
             fs::create_directories(home / "opt");
             fs::create_directory_symlink(elsewhere / "bigapp", home / "opt/bigapp");
             entry(home, "Bigapp", "Exec=" + (home / "opt/bigapp/bin/bigapp").string() + "\nIcon=bigapp\n");
             home.writeFile(".local/share/icons/hicolor/48x48/apps/bigapp.png", "png");
         },
         {}, Cause::outsideHome, ""},
        {"Relay",
         [&](FixtureHome& home, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere / "apps", home / "Applications");
             appImage(home, elsewhere / "apps/Relay-x86_64.AppImage", "Relay");
         },
         {}, Cause::outsideHome, ""},
        {"Stone",
         [&](FixtureHome& home, const fs::path&) { appImage(home, home / "Applications/Stone.AppImage", "Stone"); },
         {}, root ? Cause::immutable : Cause::readOnly,
         root ? "Applications/Stone.AppImage" : "Applications"},
        {"Slab",
         [&](FixtureHome& home, const fs::path&) {
             home.writeFile("opt/slab/slab", "#!/bin/sh\n");
             entry(home, "Slab", "Exec=" + (home / "opt/slab/slab").string() + "\n");
         },
         {}, root ? Cause::immutable : Cause::readOnly, "opt/slab"},
        {"Catview",
         [&](FixtureHome& home, const fs::path&) {
             home.writeFile("opt/catview/catview", "#!/bin/sh\n");
             home.writeFile("Pictures/avatar-cat.png", "the user's cat");
             entry(home, "Catview", "Exec=" + (home / "opt/catview/catview").string() +
                                        "\nIcon=" + (home / "Pictures/avatar-cat.png").string() + "\n");
         },
         {"opt/catview", "opt/catview/catview", ".local/share/applications/Catview.desktop"}, std::nullopt,
         std::nullopt},
        {"Cartograph",
         [&](FixtureHome& home, const fs::path&) {
             home.writeFile("opt/cartograph/cartograph", "#!/bin/sh\n");
             home.writeFile(".icons/my-picks/cartograph.png", "picked");
             entry(home, "Cartograph", "Exec=" + (home / "opt/cartograph/cartograph").string() +
                                           "\nIcon=" + (home / ".icons/my-picks/cartograph.png").string() + "\n");
         },
         {"opt/cartograph", "opt/cartograph/cartograph", ".local/share/applications/Cartograph.desktop"},
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daziru::test::TempDir elsewhere;
        RunRig rig(true);
        c.build(rig.home, elsewhere.path());
        std::optional<daziru::test::HeldInodeFlag> flag;
        if (std::string(c.name) == "Stone") {
            if (root) {
                flag.emplace(rig.home / "Applications/Stone.AppImage", FS_IMMUTABLE_FL);
                if (!flag->held) GTEST_SKIP() << "the immutable flag cannot be set here";
            } else {
                fs::permissions(rig.home / "Applications", fs::perms::owner_read | fs::perms::owner_exec);
            }
        }
        if (std::string(c.name) == "Slab") {
            if (root) {
                flag.emplace(rig.home / "opt/slab", FS_IMMUTABLE_FL);
                if (!flag->held) GTEST_SKIP() << "the immutable flag cannot be set here";
            } else {
                fs::permissions(rig.home / "opt/slab", fs::perms::owner_read | fs::perms::owner_exec);
            }
        }
        const auto outsideBefore = homeFiles(elsewhere.path());
        auto model = rig.make();
        const auto app = rig.app(*model, c.name);
        const auto before = homeFiles(rig.home.path());
        model->request(AppsOperation::uninstall, {app});
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
        const auto& entry0 = model->pending()->front();
        EXPECT_EQ(entry0.cannotMove, c.cause.has_value());
        if (c.cause) {
            ASSERT_TRUE(entry0.whyCannotMove.has_value());
            EXPECT_EQ(entry0.whyCannotMove->cause, *c.cause);
            if (!c.blockedAt->empty()) {
                EXPECT_EQ(entry0.whyCannotMove->path, (rig.home / *c.blockedAt).string());
            }
            EXPECT_TRUE(entry0.plan.leftovers.empty());
        }
        model->confirm();
        ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
        const auto& result = *model->result();

        auto expected = before;
        for (const auto& gone : c.gone) EXPECT_EQ(expected.erase(gone), 1u) << gone;
        flag.reset();
        if (!root && std::string(c.name) == "Stone") fs::permissions(rig.home / "Applications", fs::perms::owner_all);
        if (!root && std::string(c.name) == "Slab") fs::permissions(rig.home / "opt/slab", fs::perms::owner_all);
        EXPECT_EQ(homeFiles(rig.home.path()), expected);
        EXPECT_EQ(homeFiles(elsewhere.path()), outsideBefore);
        if (c.cause) {
            EXPECT_EQ(result.removedCount, 0);
            EXPECT_EQ(result.stayed, std::vector<std::string>{c.name});
            EXPECT_TRUE(result.needsAdmin.empty());
            EXPECT_EQ(result.failureKeys, (std::map<std::string, std::string>{{app.url, reasons.at(*c.cause)}}));
            // Never tried: the log says what held it, and no move failed.
            EXPECT_EQ(rig.log.linesStartingWith("apps: FAILED "), std::vector<std::string>{});
            EXPECT_EQ(rig.log.linesStartingWith("apps: not attempted ").size(), 1u);
        } else {
            EXPECT_TRUE(result.failed.empty());
            EXPECT_TRUE(result.stayed.empty());
        }
    }
}

// A home program takes only the folder that is its own: a self-contained install named after it.
// A shared folder (~/opt/src, ~/opt/bin, ~/opt/ide, ~/Applications/Games, ~/.local/opt/tools)
// keeps everything but the program's own folder or file; the user's scripts and sources stay and
// only their launcher goes; a tarball in the home and a program behind a wrapper go whole; a hard
// link stays, as its bytes would not be freed. Each case compares every file of the home by
// content before and after, and says what the row keeps.
TEST(AppsRun, AHomeProgramTakesOnlyTheFolderThatIsItsOwn) {
    using Why = InstalledApp::Kept::Why;
    struct Case {
        const char* name;
        std::function<void(FixtureHome&)> build;
        std::vector<std::string> gone; // relative to the home, each with what lies below it
        std::optional<std::pair<std::string, Why>> kept;
    };
    const auto program = [](FixtureHome& home, const std::string& path) {
        home.writeFile(path, "#!/bin/sh\n# " + path + "\n");
        fs::permissions(home / path, fs::perms::owner_all);
    };
    const auto entry = [](FixtureHome& home, const std::string& name, const std::string& exec) {
        home.writeFile(".local/share/applications/" + name + ".desktop",
                       "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    };
    const auto link = [](FixtureHome& home, const std::string& target, const std::string& path) {
        fs::create_directories((home / path).parent_path());
        fs::create_symlink(home / target, home / path);
    };
    const auto at = [](FixtureHome& home, const std::string& path) { return (home / path).string(); };
    const Case cases[] = {
        {"Widget", // a build in the user's source tree among their thesis and dotfiles
         [&](FixtureHome& home) {
             home.writeFile("opt/src/thesis.tex", "\\chapter{One}");
             home.writeFile("opt/src/.dotfiles/bashrc", "alias ll='ls -l'");
             home.writeFile("opt/src/widget/CMakeLists.txt", "project(widget)");
             program(home, "opt/src/widget/build/widget");
             entry(home, "Widget", at(home, "opt/src/widget/build/widget"));
         },
         {".local/share/applications/Widget.desktop"},
         std::pair{"opt/src/widget/build/widget", Why::userWork}},
        {"Tool", // ~/opt/bin with the user's own scripts
         [&](FixtureHome& home) {
             program(home, "opt/bin/tool");
             home.writeFile("opt/bin/backup-notes.sh", "rsync notes");
             program(home, "opt/bin/tidy");
             entry(home, "Tool", at(home, "opt/bin/tool"));
         },
         {"opt/bin/tool", ".local/share/applications/Tool.desktop"}, std::pair{"opt/bin", Why::sharedFolder}},
        {"Alpha", // ~/opt/ide/{alpha,beta}
         [&](FixtureHome& home) {
             program(home, "opt/ide/alpha/bin/alpha");
             home.writeFile("opt/ide/alpha/lib/a.so", std::string("\x7f" "ELF", 4) + "a");
             program(home, "opt/ide/beta/bin/beta");
             home.writeFile("opt/ide/beta/lib/b.so", std::string("\x7f" "ELF", 4) + "b");
             entry(home, "Alpha", at(home, "opt/ide/alpha/bin/alpha"));
             entry(home, "Beta", at(home, "opt/ide/beta/bin/beta"));
         },
         {"opt/ide/alpha", ".local/share/applications/Alpha.desktop"}, std::nullopt},
        {"Starfall", // ~/Applications/Games/{starfall,mines,saves}
         [&](FixtureHome& home) {
             program(home, "Applications/Games/starfall/starfall");
             program(home, "Applications/Games/mines/mines");
             home.writeFile("Applications/Games/saves/slot1.sav", "level 12");
             entry(home, "Starfall", at(home, "Applications/Games/starfall/starfall"));
             entry(home, "Mines", at(home, "Applications/Games/mines/mines"));
         },
         {"Applications/Games/starfall", ".local/share/applications/Starfall.desktop"}, std::nullopt},
        {"Sync", // ~/.local/opt/tools with the user's notes: only offered
         [&](FixtureHome& home) {
             program(home, ".local/opt/tools/sync");
             home.writeFile(".local/opt/tools/notes.txt", "my notes");
             entry(home, "Sync", at(home, ".local/opt/tools/sync"));
         },
         {".local/opt/tools/sync", ".local/share/applications/Sync.desktop"}, std::nullopt},
        {"Backup", // a script in Documents behind a link
         [&](FixtureHome& home) {
             program(home, "Documents/scripts/backup.sh");
             link(home, "Documents/scripts/backup.sh", ".local/bin/backup");
             entry(home, "Backup", at(home, ".local/bin/backup"));
         },
         {".local/bin/backup", ".local/share/applications/Backup.desktop"},
         std::pair{"Documents/scripts/backup.sh", Why::userWork}},
        {"Pyapp", // a source in a git tree, run by its interpreter
         [&](FixtureHome& home) {
             home.writeFile("Projects/pyapp/.git/HEAD", "ref: refs/heads/main");
             home.writeFile("Projects/pyapp/main.py", "print('hi')");
             entry(home, "Pyapp", "python3 " + at(home, "Projects/pyapp/main.py"));
         },
         {".local/share/applications/Pyapp.desktop"}, std::pair{"Projects/pyapp/main.py", Why::userWork}},
        {"Run", // a script an interpreter runs from the home
         [&](FixtureHome& home) {
             home.writeFile("scripts/run.sh", "echo run");
             entry(home, "Run", "bash " + at(home, "scripts/run.sh"));
         },
         {".local/share/applications/Run.desktop"}, std::pair{"scripts/run.sh", Why::userWork}},
        {"Firefox Nightly", // a tarball unpacked in the home
         [&](FixtureHome& home) {
             program(home, "firefox-nightly/firefox");
             home.writeFile("firefox-nightly/libxul.so", std::string("\x7f" "ELF", 4) + std::string(20000, 'x'));
             home.writeFile("firefox-nightly/README.txt", "read me");
             entry(home, "Firefox Nightly", at(home, "firefox-nightly/firefox"));
         },
         {"firefox-nightly", ".local/share/applications/Firefox Nightly.desktop"}, std::nullopt},
        {"PyCharm", // a tarball a toolbox unpacked
         [&](FixtureHome& home) {
             program(home, ".local/share/Toolbox/apps/pycharm/bin/pycharm.sh");
             home.writeFile(".local/share/Toolbox/apps/pycharm/lib/app.jar", "PK\x03\x04" + std::string(20000, 'j'));
             home.writeFile(".local/share/Toolbox/apps/goland/lib/app.jar", "go");
             entry(home, "PyCharm", at(home, ".local/share/Toolbox/apps/pycharm/bin/pycharm.sh"));
         },
         {".local/share/Toolbox/apps/pycharm", ".local/share/applications/PyCharm.desktop"}, std::nullopt},
        {"Xed", // a wrapper script that execs the program
         [&](FixtureHome& home) {
             program(home, "opt/xed/xed");
             home.writeFile("opt/xed/lib/libxed.so", std::string("\x7f" "ELF", 4) + std::string(20000, 'd'));
             home.writeFile(".local/bin/xed", "#!/bin/sh\nexec \"$HOME/opt/xed/xed\" \"$@\"\n");
             fs::permissions(home / ".local/bin/xed", fs::perms::owner_all);
             entry(home, "Xed", at(home, ".local/bin/xed"));
         },
         {"opt/xed", ".local/bin/xed", ".local/share/applications/Xed.desktop"}, std::nullopt},
        {"Hl", // a hard link of the program
         [&](FixtureHome& home) {
             program(home, "opt/hl/hl");
             fs::create_directories(home / ".local/bin");
             fs::create_hard_link(home / "opt/hl/hl", home / ".local/bin/hl");
             entry(home, "Hl", at(home, ".local/bin/hl"));
         },
         {".local/share/applications/Hl.desktop"}, std::pair{".local/bin/hl", Why::hardLink}},
        {"Mytool", // a project with only a Makefile: the program built in it is the user's
         [&](FixtureHome& home) {
             home.writeFile("code/mytool/Makefile", "mytool: mytool.c\n");
             home.writeFile("code/mytool/mytool.c", "int main(){}");
             program(home, "code/mytool/mytool");
             entry(home, "Mytool", at(home, "code/mytool/mytool"));
         },
         {".local/share/applications/Mytool.desktop"}, std::pair{"code/mytool/mytool", Why::userWork}},
        {"Flamegui", // a tool's home: ~/.cargo keeps all but the program's file
         [&](FixtureHome& home) {
             program(home, ".cargo/bin/cargo-flamegui");
             program(home, ".cargo/bin/cargo");
             home.writeFile(".cargo/registry/cache/serde-1.0.crate", "crate");
             entry(home, "Flamegui", at(home, ".cargo/bin/cargo-flamegui"));
         },
         {".cargo/bin/cargo-flamegui", ".local/share/applications/Flamegui.desktop"},
         std::pair{".cargo", Why::sharedFolder}},
        {"AudioRelay", // a group folder that only begins like the program, with the user's music: offered
         [&](FixtureHome& home) {
             program(home, "Applications/Audio/AudioRelay");
             home.writeFile("Applications/Audio/sets/live.flac", "fLaC");
             entry(home, "AudioRelay", at(home, "Applications/Audio/AudioRelay"));
         },
         {"Applications/Audio/AudioRelay", ".local/share/applications/AudioRelay.desktop"}, std::nullopt},
        {"Blender", // an older release with its own entry nested inside
         [&](FixtureHome& home) {
             program(home, "opt/blender/blender");
             home.writeFile("opt/blender/lib/libcycles.so", std::string(9000, 'c'));
             program(home, "opt/blender/old/blender-3.6/blender");
             entry(home, "Blender", at(home, "opt/blender/blender"));
             entry(home, "Blender 3.6", at(home, "opt/blender/old/blender-3.6/blender"));
         },
         {"opt/blender/blender", ".local/share/applications/Blender.desktop"}, std::pair{"opt/blender", Why::sharedFolder}},
        {"Gnumeric", // two programs under one prefix
         [&](FixtureHome& home) {
             program(home, "opt/gnu/bin/gnumeric");
             program(home, "opt/gnu/bin/gnuplot");
             entry(home, "Gnumeric", at(home, "opt/gnu/bin/gnumeric"));
             entry(home, "gnuplot", at(home, "opt/gnu/bin/gnuplot"));
         },
         {"opt/gnu/bin/gnumeric", ".local/share/applications/Gnumeric.desktop"}, std::pair{"opt/gnu", Why::sharedFolder}},
        {"Zim", // the user's writing and a plugin's .git one level down
         [&](FixtureHome& home) {
             program(home, "opt/zim/zim");
             home.writeFile("opt/zim/notes/chapter-1.odt", "PK");
             home.writeFile("opt/zim/plugins/mine/.git/HEAD", "ref: refs/heads/main");
             entry(home, "Zim", at(home, "opt/zim/zim"));
         },
         {"opt/zim/zim", ".local/share/applications/Zim.desktop"}, std::pair{"opt/zim", Why::sharedFolder}},
        {"Blender 4.1", // an exact-name tarball of known files goes whole
         [&](FixtureHome& home) {
             program(home, "opt/blender-4.1.1-linux-x64/blender");
             home.writeFile("opt/blender-4.1.1-linux-x64/4.1/datafiles/icons/brush.png", "\x89PNG\r\n\x1a\n");
             home.writeFile("opt/blender-4.1.1-linux-x64/lib/libcycles.so", std::string("\x7f" "ELF", 4) + "cycles");
             entry(home, "Blender 4.1", at(home, "opt/blender-4.1.1-linux-x64/blender"));
         },
         {"opt/blender-4.1.1-linux-x64", ".local/share/applications/Blender 4.1.desktop"}, std::nullopt},
        {"Blender 4.2", // one with a build file inside keeps its folder
         [&](FixtureHome& home) {
             program(home, "opt/blender-4.2.0-linux-x64/blender");
             home.writeFile("opt/blender-4.2.0-linux-x64/4.2/python/lib/python3.11/config/Makefile", "all:");
             entry(home, "Blender 4.2", at(home, "opt/blender-4.2.0-linux-x64/blender"));
         },
         {"opt/blender-4.2.0-linux-x64/blender", ".local/share/applications/Blender 4.2.desktop"},
         std::pair{"opt/blender-4.2.0-linux-x64", Why::sharedFolder}},
        {"FooView", // a folder not named after it: offered unticked, so by default only the file goes
         [&](FixtureHome& home) {
             program(home, "opt/stuff/bin/fooview");
             home.writeFile("opt/stuff/lib/libfoo.so", std::string("\x7f" "ELF", 4) + std::string(9000, 'f'));
             home.writeFile("opt/stuff/README", "read me");
             entry(home, "FooView", at(home, "opt/stuff/bin/fooview"));
         },
         {"opt/stuff/bin/fooview", ".local/share/applications/FooView.desktop"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig(true);
        c.build(rig.home);
        auto model = rig.make();
        const auto app = rig.app(*model, c.name);
        if (c.kept) {
            ASSERT_TRUE(app.kept.has_value());
            EXPECT_EQ(app.kept->path, (rig.home / c.kept->first).string());
            EXPECT_EQ(app.kept->why, c.kept->second);
        } else {
            EXPECT_FALSE(app.kept.has_value());
        }
        const auto before = homeFiles(rig.home.path());
        model->request(AppsOperation::uninstall, {app});
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
        model->confirm();
        ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
        EXPECT_TRUE(model->result()->failed.empty());

        EXPECT_EQ(homeFiles(rig.home.path()), withoutTrees(before, c.gone));
    }
}

// A folder the rule cannot tell is the program's is only offered: by default its program file
// goes alone, and ticked (then unticked and ticked again) the folder goes whole in its place,
// with the link inside it, and nothing else of the home.
TEST(AppsRun, AnOfferedFolderGoesOnlyWhenTicked) {
    RunRig rig(true);
    rig.home.writeFile("opt/stuff/bin/fooview", "#!/bin/sh\n");
    fs::permissions(rig.home / "opt/stuff/bin/fooview", fs::perms::owner_all);
    rig.home.writeFile("opt/stuff/lib/libfoo.so", std::string("\x7f" "ELF", 4) + std::string(9000, 'f'));
    rig.home.writeFile("opt/stuff/README", "read me");
    fs::create_symlink(rig.home / "opt/stuff/bin/fooview", rig.home / "opt/stuff/fooview");
    rig.home.writeFile("opt/other/notes.txt", "mine");
    rig.home.writeFile(".local/share/applications/fooview.desktop",
                       "[Desktop Entry]\nType=Application\nName=FooView\nExec=" + (rig.home / "opt/stuff/fooview").string() + "\n");
    auto model = rig.make();
    const auto app = rig.app(*model, "FooView");
    model->request(AppsOperation::uninstall, {app});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    const auto untaken = model->pending()->front();
    ASSERT_NE(untaken.offered(), nullptr);
    EXPECT_EQ(untaken.offered()->holds, (std::vector<std::string>{"bin", "fooview", "lib", "README"}));
    EXPECT_EQ(untaken.offered()->files, 3);
    EXPECT_EQ(untaken.plan.app->url, (rig.home / "opt/stuff/bin/fooview").string());
    EXPECT_EQ(rig.log.linesStartingWith("apps: confirm offers ~/opt/stuff ").size(), 1u);

    model->takeOffered(0, true);
    model->takeOffered(0, false);
    EXPECT_EQ(model->pending()->front(), untaken);
    model->takeOffered(0, true);
    const auto& taken = model->pending()->front();
    EXPECT_EQ(taken.plan.app->url, (rig.home / "opt/stuff").string());
    EXPECT_EQ(taken.plan.app->sizeOnDisk, untaken.offered()->bytes);
    EXPECT_EQ(taken.plan.homeItems(), (std::vector<std::string>{(rig.home / ".local/share/applications/fooview.desktop").string()}));
    EXPECT_NE(taken.offered(), nullptr); // still the row's, ticked

    const auto before = homeFiles(rig.home.path());
    model->confirm();
    ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
    EXPECT_TRUE(model->result()->failed.empty());
    EXPECT_TRUE(rig.log.linesStartingWith("apps: already gone ").empty());
    EXPECT_EQ(homeFiles(rig.home.path()), withoutTrees(before, {"opt/stuff", ".local/share/applications/fooview.desktop"}));
}

// A ticked offered folder is checked before Confirm as the plan's other items are: one held back
// (immutable, or in a read-only folder of the user's) stays, listed with why, and only the
// program goes; unticking gives the plain plan back.
TEST(AppsRun, ATickedOfferedFolderThatIsHeldBackStaysAndOnlyTheProgramGoes) {
    using Cause = daziru::uninstall::MoveBlock::Cause;
    const bool root = ::geteuid() == 0;
    RunRig rig(true);
    rig.home.writeFile("opt/stuff/bin/fooview", "#!/bin/sh\n");
    fs::permissions(rig.home / "opt/stuff/bin/fooview", fs::perms::owner_all);
    rig.home.writeFile("opt/stuff/lib/libfoo.so", std::string("\x7f" "ELF", 4) + std::string(9000, 'f'));
    rig.home.writeFile("opt/stuff/README", "read me");
    rig.home.writeFile(".local/share/applications/fooview.desktop",
                       "[Desktop Entry]\nType=Application\nName=FooView\nExec=" + (rig.home / "opt/stuff/bin/fooview").string() + "\n");
    auto model = rig.make();
    const auto app = rig.app(*model, "FooView");
    std::optional<daziru::test::HeldInodeFlag> flag;
    if (root) {
        flag.emplace(rig.home / "opt/stuff", FS_IMMUTABLE_FL);
        if (!flag->held) GTEST_SKIP() << "the immutable flag cannot be set here";
    } else {
        fs::permissions(rig.home / "opt", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const auto held = root ? daziru::uninstall::MoveBlock{Cause::immutable, (rig.home / "opt/stuff").string()}
                           : daziru::uninstall::MoveBlock{Cause::readOnly, (rig.home / "opt").string()};
    model->request(AppsOperation::uninstall, {app});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    const auto untaken = model->pending()->front();
    ASSERT_NE(untaken.offered(), nullptr);

    model->takeOffered(0, true);
    const auto ticked = model->pending()->front();
    EXPECT_TRUE(ticked.untaken.has_value()); // the row stays ticked
    EXPECT_EQ(ticked.plan.app->url, (rig.home / "opt/stuff/bin/fooview").string());
    EXPECT_EQ(ticked.staying, (std::vector<AppsPlanEntry::Staying>{{(rig.home / "opt/stuff").string(), held}}));
    EXPECT_EQ(ticked.trashedBytes(), untaken.trashedBytes());
    EXPECT_EQ(rig.log.linesStartingWith("apps: confirm cannot take ~/opt/stuff (" + std::string(rawValue(held.cause))).size(), 1u);
    model->takeOffered(0, false);
    EXPECT_EQ(model->pending()->front(), untaken);
    model->takeOffered(0, true);

    const auto before = homeFiles(rig.home.path());
    model->confirm();
    ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
    flag.reset();
    fs::permissions(rig.home / "opt", fs::perms::owner_all);
    EXPECT_TRUE(model->result()->failed.empty());
    EXPECT_EQ(homeFiles(rig.home.path()),
              withoutTrees(before, {"opt/stuff/bin/fooview", ".local/share/applications/fooview.desktop"}));
}

// A package is named by its name in the log and the result, never by the menu entry that stands
// for it: whether its removal tool takes it away or leaves it installed.
TEST(AppsRun, APackageIsNamedByItsNameInTheLogAndTheResult) {
    for (const bool removes : {true, false}) {
        SCOPED_TRACE(removes ? "removed" : "still installed");
        RunRig rig(true);
        const std::string installed = "Package: hexwright\nStatus: install ok installed\nPriority: optional\n"
                                      "Installed-Size: 120\nArchitecture: amd64\nVersion: 1.2-1\n";
        rig.home.writeFile(".daziru-fixture/system/var/lib/dpkg/status", installed);
        rig.home.writeFile(".daziru-fixture/system/var/lib/dpkg/info/hexwright:amd64.list",
                           "/usr/share/applications/org.example.Hexwright.desktop\n");
        rig.home.writeFile(".daziru-fixture/system/usr/share/applications/org.example.Hexwright.desktop",
                           "[Desktop Entry]\nType=Application\nName=Hexwright Editor\nExec=hexwright\n");
        auto model = rig.make({}, [&] {
            if (!removes) return;
            std::string status = installed;
            status.replace(status.find("install ok installed"), 20, "deinstall ok config-files");
            rig.home.writeFile(".daziru-fixture/system/var/lib/dpkg/status", status);
        });
        const auto app = rig.app(*model, "Hexwright Editor");
        model->request(AppsOperation::uninstall, {app});
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
        model->confirm();
        ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
        const auto& result = *model->result();
        EXPECT_EQ(rig.log.linesStartingWith("apps: confirm lists "), std::vector<std::string>{"apps: confirm lists hexwright"});
        const std::string state = removes ? "is gone" : "is still installed";
        EXPECT_EQ(rig.log.linesStartingWith("apps: removal tool "),
                  std::vector<std::string>{"apps: removal tool exited with status 0; hexwright " + state});
        for (const auto& line : rig.log.linesStartingWith("apps: ")) {
            EXPECT_EQ(line.find("Hexwright.desktop"), std::string::npos) << line;
        }
        if (removes) {
            EXPECT_EQ(rig.log.linesStartingWith("apps: uninstalled "), std::vector<std::string>{"apps: uninstalled hexwright"});
            EXPECT_TRUE(result.failed.empty());
        } else {
            ASSERT_EQ(result.failed, std::vector<std::string>{app.url});
            EXPECT_EQ(result.names.at(app.url), "hexwright");
        }
    }
}

// One program is one row, whatever leads to it, and two programs are two rows, whatever folder
// they share: two links into one folder, an AppImage and the
// user's entry that runs a link to it, one program under two spellings (directly and through a
// chain of links). Focusing a row opens that row, and uninstalling it takes every entry, link
// and icon that runs it, so none is left pointing at a gone program.
TEST(AppsRun, EachProgramIsOneRowAndTheChosenOneGoesWhole) {
    const auto build = [](FixtureHome& home) {
        const auto entry = [&](const std::string& id, const std::string& name, const std::string& exec,
                               const std::string& icon = {}) {
            home.writeFile(".local/share/applications/" + id + ".desktop",
                           "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                               (icon.empty() ? "" : "\nIcon=" + icon) + "\n");
        };
        const auto link = [&](const std::string& target, const std::string& path) {
            fs::create_directories((home / path).parent_path());
            fs::create_symlink(target, home / path);
        };
        home.writeFile("opt/suite/write", "#!/bin/sh\n");
        home.writeFile("opt/suite/calc", "#!/bin/sh\n");
        home.writeFile("opt/suite/share/core.dat", std::string(9000, 's'));
        link("../../opt/suite/write", ".local/bin/suite-write");
        link((home / "opt/suite/calc").string(), ".local/bin/suite-calc");
        entry("suite-calc", "Suite Calc", (home / ".local/bin/suite-calc").string());
        entry("suite-write", "Suite Write", (home / ".local/bin/suite-write").string());

        home.writeFile("Applications/Prism-1.0-x86_64.AppImage",
                       std::string("\x7f" "ELF\x02\x01\x01\0AI\x02", 11) + std::string(6000, 'p'));
        fs::permissions(home / "Applications/Prism-1.0-x86_64.AppImage", fs::perms::owner_all);
        link((home / "Applications/Prism-1.0-x86_64.AppImage").string(), ".local/bin/prism");
        entry("prism", "Prism", (home / ".local/bin/prism").string() + " %F", "prism");
        home.writeFile(".local/share/icons/hicolor/48x48/apps/prism.png", "prism");

        home.writeFile("opt/lumen/lumen", "#!/bin/sh\n");
        link((home / "opt/lumen/lumen").string(), ".local/bin/lumen");
        link("../.local/bin/lumen", "bin/lumen");
        link((home / "opt/lumen/lumen").string(), ".local/bin/lumen-cli");
        entry("lumen", "Lumen", (home / "opt/lumen/lumen").string());
        entry("lumen-private", "Lumen (private)", (home / "bin/lumen").string() + " --private");
    };
    const struct {
        const char* name;
        std::vector<std::string> gone; // each with what lies below it
    } cases[] = {
        // A suite's programs are two rows: one goes, the other keeps its file and its launchers.
        {"Suite Calc", {"opt/suite/calc", ".local/bin/suite-calc", ".local/share/applications/suite-calc.desktop"}},
        {"Prism",
         {"Applications/Prism-1.0-x86_64.AppImage", ".local/bin/prism", ".local/share/applications/prism.desktop",
          ".local/share/icons/hicolor/48x48/apps/prism.png"}},
        {"Lumen",
         {"opt/lumen", ".local/bin/lumen", ".local/bin/lumen-cli", "bin/lumen", ".local/share/applications/lumen.desktop",
          ".local/share/applications/lumen-private.desktop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig(true);
        build(rig.home);
        auto model = rig.make();
        // Every row its own program: no two share a path or a file.
        std::set<std::string> urls;
        std::vector<daziru::platform::FileIdentity> identities;
        for (const auto& app : model->apps()) {
            EXPECT_TRUE(urls.insert(app.url).second) << app.url;
            if (!app.identity) continue;
            EXPECT_EQ(std::count(identities.begin(), identities.end(), *app.identity), 0) << app.url;
            identities.push_back(*app.identity);
        }
        EXPECT_EQ(model->apps().size(), 5u); // the Flatpak, the suite's two programs, the AppImage, Lumen
        // Focusing a row opens that row.
        for (const auto& app : model->apps()) {
            model->focus(app);
            ASSERT_NE(model->focused(), nullptr);
            EXPECT_EQ(model->focused()->name, app.name);
        }
        model->closeDetail();
        rig.scheduler.settle();

        const auto app = rig.app(*model, c.name);
        const auto before = homeFiles(rig.home.path());
        model->request(AppsOperation::uninstall, {app});
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
        ASSERT_EQ(model->pending()->size(), 1u);
        model->confirm();
        ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
        EXPECT_TRUE(model->result()->failed.empty());
        EXPECT_TRUE(rig.log.linesStartingWith("apps: already gone ").empty());

        EXPECT_EQ(homeFiles(rig.home.path()), withoutTrees(before, c.gone));
    }
}

// What would go with a program but cannot (an immutable menu entry or settings folder, an
// append-only ~/.local/bin holding its link) is read before Confirm: it is left out of the plan,
// listed as staying with why, and the program and the rest go without a failure.
TEST(AppsRun, WhatCannotGoWithAProgramIsKnownBeforeConfirmAndStays) {
    using Cause = daziru::uninstall::MoveBlock::Cause;
    const struct {
        const char* held;   // relative to the home
        const char* flagOn; // what carries the flag
        int flag;
        Cause cause;
    } cases[] = {
        {".local/share/applications/quill.desktop", ".local/share/applications/quill.desktop", FS_IMMUTABLE_FL,
         Cause::immutable},
        {".config/quill", ".config/quill", FS_IMMUTABLE_FL, Cause::immutable},
        {".local/bin/quill", ".local/bin", FS_APPEND_FL, Cause::appendOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        RunRig rig(true);
        rig.home.writeFile("opt/quill/quill", "#!/bin/sh\n");
        fs::create_directories(rig.home / ".local/bin");
        fs::create_symlink(rig.home / "opt/quill/quill", rig.home / ".local/bin/quill");
        rig.home.writeFile(".local/share/applications/quill.desktop",
                           "[Desktop Entry]\nType=Application\nName=Quill\nExec=" + (rig.home / ".local/bin/quill").string() + "\n");
        rig.home.writeFile(".config/quill/settings.ini", "[quill]");
        auto model = rig.make();
        const auto app = rig.app(*model, "Quill");
        daziru::test::HeldInodeFlag flag(rig.home / c.flagOn, c.flag);
        if (!flag.held) GTEST_SKIP() << "inode flags cannot be set here";
        const auto before = homeFiles(rig.home.path());
        model->request(AppsOperation::uninstall, {app});
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
        const auto& entry = model->pending()->front();
        EXPECT_FALSE(entry.cannotMove);
        ASSERT_EQ(entry.staying.size(), 1u);
        EXPECT_EQ(entry.staying[0].url, (rig.home / c.held).string());
        EXPECT_EQ(entry.staying[0].why.cause, c.cause);
        EXPECT_EQ(entry.staying[0].why.path, (rig.home / c.flagOn).string());
        for (const auto& item : entry.plan.homeItems()) EXPECT_NE(item, entry.staying[0].url);
        for (const auto& item : entry.plan.leftovers) EXPECT_NE(item.url, entry.staying[0].url);
        model->confirm();
        ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));
        EXPECT_TRUE(model->result()->failed.empty());
        EXPECT_TRUE(model->result()->needsAdmin.empty());

        // Everything of it went but what stays.
        std::vector<std::string> gone;
        for (const std::string item : {"opt/quill", ".local/bin/quill", ".local/share/applications/quill.desktop", ".config/quill"}) {
            if (item != c.held) gone.push_back(item);
        }
        EXPECT_EQ(homeFiles(rig.home.path()), withoutTrees(before, gone));
    }
}

// The figures beside a choice (the detail panel, the batch bar) are what an uninstall would move:
// a home program with its entry and icon, nothing of an AppImage that cannot move.
TEST(AppsRun, AnUninstallsFigureIsWhatWouldMove) {
    daziru::test::TempDir elsewhere;
    RunRig rig(true);
    rig.home.writeFile("opt/drafty/drafty", "#!/bin/sh\n");
    rig.home.writeFile(".local/share/applications/drafty.desktop", "[Desktop Entry]\nType=Application\nName=Drafty\nExec=" +
                                                                       (rig.home / "opt/drafty/drafty").string() +
                                                                       "\nIcon=drafty\n");
    rig.home.writeFile(".local/share/icons/hicolor/48x48/apps/drafty.png", std::string(9000, 'p'));
    elsewhere.writeFile("apps/Relay-x86_64.AppImage", std::string("\x7f" "ELF\x02\x01\x01\0AI\x02", 11) + std::string(4000, 'r'));
    fs::create_directory_symlink(elsewhere / "apps", rig.home / "Applications");
    auto model = rig.make();
    const auto drafty = rig.app(*model, "Drafty");
    const auto relay = rig.app(*model, "Relay");
    ASSERT_EQ(drafty.homeEntries.size(), 2u);
    EXPECT_EQ(model->uninstallSize(drafty), 1 + daziru::uninstall::UninstallPlan::homeItemSize(drafty.homeEntries[0]) +
                                                daziru::uninstall::UninstallPlan::homeItemSize(drafty.homeEntries[1]));
    EXPECT_EQ(relay.sizeOnDisk, 1);
    EXPECT_EQ(model->uninstallSize(relay), 0);
}

// What an installer removes is freed for good; what goes to the Trash is only moved there. The
// result and the log keep the two apart, and the Trash count leaves the installer's removal out.
TEST(AppsRun, AnInstallersRemovalIsFreedForGoodApartFromWhatWasTrashed) {
    RunRig rig(true);
    const fs::path installed = rig.home / ".local/share/flatpak/app/org.example.Notes";
    auto model = rig.make({}, [&] { fs::remove_all(installed); });
    const auto notes = rig.app(*model, "Notes");
    ASSERT_EQ(notes.source, daziru::uninstall::AppSource::flatpak);
    model->request(AppsOperation::uninstall, {notes});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    ASSERT_EQ(model->pending()->front().plan.leftovers.size(), 1u); // the sandbox data
    const std::int64_t dataBytes = model->pending()->front().plan.leftovers.front().sizeOnDisk;
    model->confirm();
    ASSERT_TRUE(rig.runUntil([&] { return model->result().has_value(); }));

    const auto& result = *model->result();
    EXPECT_EQ(result.removedCount, 2);
    EXPECT_EQ(result.uninstalledCount, 1);
    EXPECT_EQ(result.trashed, dataBytes);
    EXPECT_EQ(result.freed, dataBytes + 1); // the application measured 1 byte
    EXPECT_FALSE(fs::exists(rig.home / ".var/app/org.example.Notes"));
    EXPECT_FALSE(fs::is_empty(rig.home / ".local/share/Trash/files")); // the data lies in the Trash
    EXPECT_EQ(rig.log.linesStartingWith("apps: freed "), std::vector<std::string>{});
    EXPECT_EQ(rig.log.linesStartingWith("apps: 1 items trashed"),
              std::vector<std::string>{"apps: 1 items trashed, 1 removed by their installer, 0 need administrator, "
                                       "0 failed; moved " +
                                       std::to_string(dataBytes) + " bytes to the Trash, freed 1 bytes for good"});
}

// The footnote beside a choice says what is true of it: all to the Trash, only an installer's
// removal, both, or nothing at all when nothing is chosen.
TEST(AppsRun, TheRemovalNoteFollowsWhatTheChoiceSendsToTheTrash) {
    EXPECT_EQ(AppsRemovalNote::key(false, false), QString());
    EXPECT_EQ(AppsRemovalNote::key(true, false), QStringLiteral("confirm.note"));
    EXPECT_EQ(AppsRemovalNote::key(false, true), QStringLiteral("confirm.note.permanent"));
    EXPECT_EQ(AppsRemovalNote::key(true, true), QStringLiteral("confirm.note.mixed"));

    RunRig rig(true);
    auto model = rig.make();
    const auto notes = rig.app(*model, "Notes");
    EXPECT_EQ(AppsRemovalNote::ofChecked(*model), QString());
    model->toggleChecked(notes);
    // Its leftovers not searched yet: they may go to the Trash beside the installer's removal.
    EXPECT_EQ(AppsRemovalNote::ofChecked(*model), QStringLiteral("confirm.note.mixed"));
    model->loadLeftovers(notes);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->leftovers().count(notes.url) == 1; }));
    ASSERT_EQ(model->selectedLeftovers(notes).size(), 1u);
    EXPECT_EQ(AppsRemovalNote::ofChecked(*model), QStringLiteral("confirm.note.mixed"));
    model->toggle(model->selectedLeftovers(notes).front(), notes);
    EXPECT_EQ(AppsRemovalNote::ofChecked(*model), QStringLiteral("confirm.note.permanent"));
    model->clearChecked();
    EXPECT_EQ(AppsRemovalNote::ofChecked(*model), QString());
}

TEST(AppsRun, CancelAndEmptyRequestsEndIdle) {
    RunRig rig;
    auto model = rig.make();
    const auto scribe = rig.app(*model, "Scribe");
    model->request(AppsOperation::uninstall, {scribe});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    model->cancel();
    EXPECT_FALSE(model->isBusy());
    rig.scheduler.settle();
    EXPECT_TRUE(fs::exists(rig.home / "Applications/Scribe.app"));

    // Orphans with nothing selected, and a reset with nothing selected, show no sheet.
    model->request(AppsOperation::orphans, {});
    EXPECT_FALSE(model->isBusy());
    for (const auto& leftover : model->selectedLeftovers(scribe)) model->toggle(leftover, scribe);
    model->request(AppsOperation::reset, {scribe});
    rig.scheduler.settle();
    EXPECT_FALSE(model->isBusy());
    EXPECT_FALSE(model->pending().has_value());
}

} // namespace

// An application's size is what would move: a program folder that is a link counts as the link,
// not as the folder it leads to.
TEST(AppsRun, AProgramFolderThatIsALinkMeasuresAsTheLink) {
    daziru::test::TempDir temp;
    temp.writeFile("elsewhere/bigapp/bin/bigapp", std::string(205000, 'b'));
    fs::create_directories(temp / "home/opt");
    fs::create_directory_symlink(temp / "elsewhere/bigapp", temp / "home/opt/bigapp");
    const auto measure = AppsServices::live().measure;
    EXPECT_EQ(measure((temp / "home/opt/bigapp").string()), 0);
    EXPECT_GE(measure((temp / "elsewhere/bigapp").string()), 205000);
}
