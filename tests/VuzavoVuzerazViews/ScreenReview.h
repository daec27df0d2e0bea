#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

class QWidget;

namespace vuzavo {
class TestScheduler;
}

namespace vuzavo::testing {

// Lets the screens under `root` come to rest: counting numbers and springs on the test clock,
// cross-fades, springs and eases on the real clock (waited for only while one runs), the rail's,
// the sheets' and the card columns' transitions.
void settleScreens(TestScheduler& scheduler, QWidget& root);

// A window size a screen is looked at in, and the pixel density (a doubled density needs
// QT_SCALE_FACTOR=2 before the application starts: such a suite gets it from its CTest entry).
struct ReviewSize {
    int width;
    int height;
    int scale = 1;
};
inline void PrintTo(const ReviewSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height << "@" << size.scale;
}
std::string reviewSizeLabel(const ::testing::TestParamInfo<ReviewSize>& info);
// Whether this program runs at the size's density; a test skips the size otherwise.
bool runsAt(const ReviewSize& size);

// What a person would find wrong with `root` as it stands: texts the shared helpers cut short
// (except those `meant` lets pass while they keep a readable least or give way whole), layout faults, and a selected chip that its strip does not
// show whole. Saves the picture as review/<folder>/<name>-<width>x<height>[@2x].png beside the
// test program.
QStringList reviewFaults(QWidget& root, const ReviewSize& size, const QString& folder, const QString& name,
                         const std::function<bool(const QString& text)>& meant = {});

} // namespace vuzavo::testing
