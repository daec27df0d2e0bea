/*
 * Runs the contacts model on real folders and compares the disk before and after, to see what
 * launch variables and backups may touch. `tree` takes the picture, `liveModel` builds the model
 * from parsed hooks and lets its first read finish, and the test then compares a second picture.
 * The home around the model decides whether the diagnostic variables are refused or obeyed. The
 * last test follows the backup folder instead and checks its place, its mode and its return after
 * deletion.
 */
#include "tests/VuzavoVuzerazCore/ContactsRig.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

namespace {

// The given name is fixed, so two cards differ just in the spelling of the family name and the
// notation of the phone number.
std::string vcard(const std::string& uid, const std::string& family, const std::string& phone) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + family + ";Oswin;;;\r\nFN:Oswin " + family +
           "\r\nTEL:" + phone + "\r\nEND:VCARD\r\n";
}

// Every file below a folder with its bytes, leaving one subfolder out.
std::map<std::string, std::string> tree(const fs::path& root, const std::string& except = {}) {
    std::map<std::string, std::string> files;
    // A missing root gives an empty map, so a folder that appears between two pictures shows up as
    // a difference.
    if (!fs::exists(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), root).string();
        if (!except.empty() && relative == except) {
            // Without this the iterator would skip the folder's own entry but still list what is
            // inside it.
            it.disable_recursion_pending();
            continue;
        }
        // Folders are entered with empty content, so a new empty folder changes the picture too.
        files[relative] = it->is_regular_file() ? daziru::test::readFile(it->path()) : "";
    }
    return files;
}

LaunchHooks liveHooks() {
    LaunchHooks hooks;
    hooks.variables["DAZIRU_CONTACTS_DIAGNOSE"] = "noop";
    hooks.variables["DAZIRU_CONTACTS_SELFTEST"] = "1";
    return hooks;
}

// Takes the environment straight from `make`, not from `rig.environment()`, so the rig's store,
// status and backup folder play no part here. The services point into the rig, which must outlive
// the model.
std::unique_ptr<ContactsModel> liveModel(ContactsRig& rig, const LaunchHooks& hooks) {
    const auto parsed = ContactsHooks::parse(hooks);
    auto model = std::make_unique<ContactsModel>(ContactsEnvironment::make(parsed), rig.services(), parsed);
    model->checkAccess();
    rig.scheduler.settle();
    return model;
}

} // namespace

TEST(ContactsHooks, DiagnosticHooksRefuseTheUsersOwnAddressBook) {
    LiveHome home;
    home.writeFile(".contacts/a.vcf", vcard("a", "Br\u00fcckl", "+43 664 1234567"));
    home.writeFile(".contacts/b.vcf", vcard("b", "Brueckl", "0043 664 1234567"));
    auto before = tree(home.path());
    ContactsRig rig;
    auto model = liveModel(rig, liveHooks());
    // 0043 664 1234567 and +43 664 1234567 are one number, so the two cards form one group. This
    // also shows that the home's folder was really read.
    EXPECT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(
        rig.log.linesStartingWith("test: "),
        (std::vector<std::string>{"test: DAZIRU_CONTACTS_DIAGNOSE ignored, it only works together with DAZIRU_HOME",
                                  "test: DAZIRU_CONTACTS_SELFTEST ignored, it only works together with DAZIRU_HOME"}));
    // A second read passes the same hooks again, and the count below must stay at two lines.
    model->analyzeIfAllowed({});
    rig.scheduler.settle();
    EXPECT_EQ(rig.log.linesStartingWith("test: ").size(), 2u) << "said once";
    EXPECT_EQ(tree(home.path()), before);
}

TEST(ContactsHooks, UnderAFixtureHomeDiagnosticHooksTouchOnlyItsAddressBook) {
    daziru::test::TempDir outside;
    for (std::string mode : {"noop", "flow", "links"}) {
        // A new home for each mode, so that nothing one mode wrote is counted against the next.
        FixtureHome home({{"HOME", outside.str()}, {"XDG_CONFIG_HOME", (outside / "config").string()}});
        home.writeFile(".contacts/a.vcf", vcard("a", "Br\u00fcckl", "+43 664 1234567"));
        home.writeFile(".contacts/b.vcf", vcard("b", "Brueckl", "0043 664 1234567"));
        home.writeFile("Documents/keep.txt", "mine");
        // A decoy with the same name and number: reading it as well would give 3 contacts, reading
        // it instead would give 1.
        outside.writeFile(".contacts/real.vcf", vcard("real", "Br\u00fcckl", "+43 664 1234567"));
        // The address book is left out because the diagnostic modes may write there; the rest of
        // the home must stay byte for byte the same.
        auto homeBefore = tree(home.path(), ".contacts");
        auto outsideBefore = tree(outside.path());
        ContactsRig rig;
        auto hooks = liveHooks();
        hooks.variables["DAZIRU_CONTACTS_DIAGNOSE"] = mode;
        auto model = liveModel(rig, hooks);
        EXPECT_EQ(model->contactCount(), 2) << "the fixture home's folder, not the setting or ~/.contacts";
        EXPECT_TRUE(rig.log.linesStartingWith("test: ").empty());
        EXPECT_EQ(tree(home.path(), ".contacts"), homeBefore) << mode;
        EXPECT_EQ(tree(outside.path()), outsideBefore) << mode;
        for (auto& entry : fs::directory_iterator(home / ".contacts"))
            if (entry.is_directory()) {
                // `rfind` with position 0 tests for a prefix. A folder left in the address book
                // must carry the test prefix.
                EXPECT_EQ(entry.path().filename().string().rfind(".daziru-flow-test-", 0), 0u) << entry.path();
            }
    }
}

TEST(ContactsHooks, FixtureBackupsGoToAPrivateFolderAndFollowNoPlantedLink) {
    daziru::test::TempDir tmp;
    fs::create_directories(tmp / "shared/elsewhere");
    // The link has the name a backup folder could be expected to have, and leads to a folder that
    // must stay empty.
    fs::create_symlink(tmp / "shared/elsewhere", tmp / "shared/VuzavoVuzeraz Backups");
    daziru::platform::EnvironmentOverride env(
        {{"TMPDIR", (tmp / "shared").string()}, {"XDG_RUNTIME_DIR", (tmp / "missing").string()}});
    SandboxTestAccess::reset();
    ContactsRig rig;
    auto environment = ContactsEnvironment::make(ContactsHooks::parse(rig.hooks));
    // Asked of the environment from `make`, because `rig.environment()` puts its own backup folder
    // in place.
    std::string folder = environment.backupFolder();
    EXPECT_NE(folder, (tmp / "shared/VuzavoVuzeraz Backups").string());
    std::string parent = fs::path(folder).parent_path().string();
    EXPECT_EQ(parent, ContactsEnvironment::privateTemporaryFolder());
    struct stat info {};
    // `lstat` does not follow links, so a link in the folder's place would fail the directory
    // check below.
    ASSERT_EQ(::lstat(parent.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ContactsModel model(environment, rig.services(), ContactsHooks::parse(rig.hooks));
    model.checkAccess();
    rig.scheduler.settle();
    rig.run(model);
    ASSERT_TRUE(model.result() && model.result()->backup);
    EXPECT_EQ(fs::path(*model.result()->backup).parent_path().string(), folder);
    EXPECT_TRUE(fs::is_empty(tmp / "shared/elsewhere"));

    // A cleaner of temporary files takes the folder away: the next backup gets a private one again.
    fs::remove_all(parent);
    // Asking again has to make the folder anew, with mode 0700, rather than return the path of one
    // that is gone.
    std::string again = ContactsEnvironment::privateTemporaryFolder();
    ASSERT_EQ(::lstat(again.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::remove_all(again);
}
