/*
 * Plants five processes in a temporary folder, scans it once and asks which process ids belong to
 * each of several installed applications. The processes give themselves away by different traces:
 * a cgroup, the executable's path, an environment variable, a resolved link or a script argument.
 * They have to be written before the scan, because the answers come from that one result.
 */
#include "DaziruUninstall/RunningPrograms.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A stand-in /proc entry: exe link, command line, cgroup and environment.
void process(const TempDir& proc, int pid, const std::string& exe, const std::string& cmdline,
             const std::string& cgroup = {}, const std::string& environ = {}) {
    const std::string base = std::to_string(pid);
    proc.makeDir(base);
    // The link stores its target as text, so a path such as /snap/tuner/12/bin/tuner need not
    // exist on the test machine.
    fs::create_symlink(exe, proc / (base + "/exe"));
    proc.writeFile(base + "/cmdline", cmdline);
    proc.writeFile(base + "/cgroup", cgroup);
    proc.writeFile(base + "/environ", environ);
}

InstalledApp app(AppSource source, std::string identifier, std::string url, std::vector<std::string> programs = {}) {
    InstalledApp value;
    value.source = source;
    value.bundleIdentifier = std::move(identifier);
    value.url = std::move(url);
    value.programs = std::move(programs);
    return value;
}

} // namespace

TEST(RunningPrograms, FindsEachKindByWhatItsProcessesShow) {
    TempDir proc;
    TempDir bin;
    const auto real = bin.writeFile("vim.basic").string();
    fs::create_symlink(real, bin / "vim");
    // The arguments end in NUL bytes, so the length is given: 14 characters and the NUL make 15.
    process(proc, 101, "/app/bin/notes", std::string("/app/bin/notes\0", 15),
            "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.example.Notes-4242.scope\n");
    process(proc, 102, "/snap/tuner/12/bin/tuner", std::string("tuner\0", 6));
    process(proc, 103, "/tmp/.mount_EditorX/AppRun", std::string("AppRun\0", 7), {},
            std::string("HOME=/h\0APPIMAGE=/h/Applications/Editor.AppImage\0", 48));
    process(proc, 104, real, std::string("vim\0notes.txt\0", 14));
    // The executable is the interpreter, so the script's own path shows in the second argument.
    process(proc, 105, "/usr/bin/python3.11", std::string("/usr/bin/python3\0/usr/bin/scribe\0", 33));
    const auto running = RunningPrograms::scan(proc.str());
    ASSERT_EQ(running.processes.size(), 5u);

    struct Case {
        InstalledApp app;
        std::vector<pid_t> pids;
    };
    // org.example.Note is a prefix of the planted org.example.Notes and must match nothing. The
    // vim package names a link while its process shows vim.basic, so the two meet once the link is
    // resolved.
    for (const auto& c : std::vector<Case>{
             {app(AppSource::flatpak, "org.example.Notes", "/x"), {101}},
             {app(AppSource::flatpak, "org.example.Note", "/x"), {}},
             {app(AppSource::snap, "tuner", "/snap/tuner"), {102}},
             {app(AppSource::appImage, "editor", "/h/Applications/Editor.AppImage"), {103}},
             {app(AppSource::package, "vim-common", "/e/vim.desktop", {(bin / "vim").string()}), {104}},
             {app(AppSource::package, "scribe", "/e/scribe.desktop", {"/usr/bin/scribe"}), {105}},
             {app(AppSource::homeEntry, "tool", "/h/opt/tool", {"/h/opt/tool/bin/tool"}), {}},
         }) {
        std::vector<pid_t> pids = running.pidsOf(c.app);
        std::sort(pids.begin(), pids.end());
        EXPECT_EQ(pids, c.pids) << *c.app.bundleIdentifier;
    }
    EXPECT_TRUE(RunningPrograms::scan("").processes.empty());
}
