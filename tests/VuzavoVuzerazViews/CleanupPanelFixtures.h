#pragma once

// Fixture homes and scans for the Cleanup panel tests and the review sheet.
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/ScanModelStage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <string>
#include <vector>

namespace vuzavo::test {

// Eight preselected categories with something in them, a few items each, a trash that needs
// full disk access and a category that is not preselected.
inline void fillHome(const daziru::test::TempDir& home) {
    writeSized(home, "Library/Caches/com.example.editor/blob", 240'000);
    writeSized(home, "Library/Caches/com.example.browser/cache", 90'000);
    writeSized(home, "Library/Caches/org.tiny/data", 8'000);
    writeSized(home, "Library/Logs/install.log", 30'000);
    writeSized(home, "Library/Logs/DiagnosticReports/crash.ips", 12'000);
    writeSized(home, "Library/Developer/Xcode/DerivedData/Shop-abc/Build/out", 400'000);
    writeSized(home, "Library/Developer/Xcode/DerivedData/Notes-def/Build/out", 160'000);
    writeSized(home, "Library/Developer/CoreSimulator/Caches/dyld/cache", 50'000);
    writeSized(home, ".gradle/caches/modules-2/files", 70'000);
    writeSized(home, ".npm/_cacache/index", 40'000);
    writeSized(home, "Library/Caches/CocoaPods/Pods/podspec", 20'000);
    writeSized(home, "Library/Caches/pip/http/wheel", 25'000);
    writeSized(home, ".cache/huggingface/hub/models--tiny/weights", 300'000);
    writeSized(home, ".Trash/old-notes.txt", 60'000);
}

// Runs the Qt event loop for a moment so animations settle (real time).
inline void settleEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A scan model over a fixture home, brought to the end of a scan.
struct ScannedHome : ScanStage {
    explicit ScannedHome(bool fill = true, bool access = true, std::map<std::string, std::string> variables = {})
        : ScanStage(std::move(variables)) {
        this->access = access;
        if (fill) fillHome(home);
        make(environment());
    }
    bool scan() {
        model->startScan();
        return runUntilPhase(ScanPhase::done);
    }
    bool clean() {
        model->requestCleaning();
        model->confirmCleaning();
        return runUntilPhase(ScanPhase::clean);
    }
};

} // namespace vuzavo::test
