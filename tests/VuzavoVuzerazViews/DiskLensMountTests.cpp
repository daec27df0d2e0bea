#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/DiskLensTestAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/magic.h>

using namespace vuzavo;

namespace {

constexpr const char* insideVariable = "DAZIRU_LENS_MOUNT_NAMESPACE";
constexpr const char* probe = "/media/LensProbe";

// Runs the event loop until the condition holds or five seconds pass; the mount table's change
// arrives as a kernel event, so there is no clock to advance instead.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Whether a bind mount of this folder would be listed: pseudo file systems never are.
bool onRealFileSystem(const std::string& path) {
    struct statfs about {};
    if (::statfs(path.c_str(), &about) != 0) return false;
    const unsigned long type = static_cast<unsigned long>(about.f_type);
    const unsigned long pseudoTypes[] = {TMPFS_MAGIC, RAMFS_MAGIC, OVERLAYFS_SUPER_MAGIC, SQUASHFS_MAGIC};
    for (unsigned long pseudo : pseudoTypes) {
        if (type == pseudo) return false;
    }
    return true;
}

bool offers(const DiskLensModel& model, const std::string& path) {
    return std::any_of(model.volumes().begin(), model.volumes().end(),
                       [&](const LensVolume& volume) { return volume.url == path; });
}

} // namespace

// The screen notices mounts and unmounts through /proc/self/mountinfo. The real kernel is asked:
// the test runs itself again inside a private mount namespace (its own user namespace when not
// root), where it may mount without touching the machine's mount table.
TEST(DiskLensLive, BindMountAppearsInTheOpenPickerAndItsUnmountReturnsTheChoiceHome) {
    if (!std::getenv(insideVariable)) {
        QStringList arguments;
        if (::geteuid() != 0) arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        arguments << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private");
        arguments << QStringLiteral("--") << QCoreApplication::applicationFilePath()
                  << QStringLiteral("--gtest_filter=DiskLensLive.*");
        QProcess inner;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
        environment.remove(QStringLiteral("DAZIRU_HOME"));
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QStringLiteral("unshare"), arguments);
        if (!inner.waitForStarted()) GTEST_SKIP() << "no unshare command here";
        ASSERT_TRUE(inner.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(inner.readAll());
        if (!output.contains(QStringLiteral("lens-namespace: entered")))
            GTEST_SKIP() << "mount namespaces are not allowed here: " << output.toStdString();
        if (output.contains(QStringLiteral("[  SKIPPED ]"))) GTEST_SKIP() << output.toStdString();
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        return;
    }
    std::puts("lens-namespace: entered");
    std::fflush(stdout);
    // A scratch file system over /media, so the mount point needs no folder on the real disk.
    if (::mount("tmpfs", "/media", "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount here";
    std::filesystem::create_directory(probe);
    daziru::test::TempDir source;
    if (!onRealFileSystem(source.str())) GTEST_SKIP() << "the temporary folder lies on a pseudo file system";
    source.writeFile("inside.bin", "x");

    TestScheduler scheduler;
    LensServices services = DiskLensModelTestAccess::quietServices(scheduler);
    DiskLensModel model(LensEnvironment::make(), std::move(services));
    DiskLensView view(model);
    view.resize(1180, 740);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !model.volumes().empty(); }));
    EXPECT_FALSE(offers(model, probe));
    model.setPickerOpen(true);
    const int pickerHeight = view.picker()->height();

    ASSERT_EQ(::mount(source.str().c_str(), probe, nullptr, MS_BIND, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return offers(model, probe); })) << "the mount was not noticed";
    EXPECT_EQ(model.volume().kind, LensVolume::Kind::home) << "a new mount leaves the choice alone";
    EXPECT_TRUE(model.pickerOpen());
    EXPECT_GT(view.picker()->height(), pickerHeight) << "the open picker grew by the new row";

    const auto chosen = std::find_if(model.volumes().begin(), model.volumes().end(),
                                     [](const LensVolume& volume) { return volume.url == probe; });
    model.choose(*chosen);
    EXPECT_EQ(model.volume().url, probe);
    EXPECT_EQ(model.volume().kind, LensVolume::Kind::external);
    EXPECT_TRUE(model.volume().total.has_value());

    ASSERT_EQ(::umount2(probe, 0), 0);
    ASSERT_TRUE(waitFor([&] { return !offers(model, probe); })) << "the unmount was not noticed";
    EXPECT_EQ(model.volume().kind, LensVolume::Kind::home);
    ::umount2("/media", MNT_DETACH);
}
