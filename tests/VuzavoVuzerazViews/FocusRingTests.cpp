#include "QtApp.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

double luminance(QRgb pixel) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// The focus ring on a gradient button stands out from every colour of the button, as a control's
// ring must (3:1 at the least): down each column of the button's top edge, from the cyan end
// through violet to magenta, some pixel of the ring differs that much from the same pixel unfocused.
TEST(FocusRing, StandsOutFromEveryColourOfAGradientButton) {
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #04050f"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(30, 30, 30, 30);
    auto* button = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    button->setFixedSize(320, GlowButton::fixedHeight);
    layout->addWidget(button);
    window.show();
    QCoreApplication::processEvents();
    vuzavo::testing::pressKey(&window, Qt::Key_Shift);
    ASSERT_TRUE(paint::focusVisible());
    button->clearFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(button->hasFocus());
    const QImage plain = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    button->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    focused.save(folder + QStringLiteral("/glow-button-focus.png"));

    const double ratio = focused.devicePixelRatio();
    // The straight part of the top edge, clear of the rounded ends.
    const int cap = int(std::ceil((button->height() / 2.0 + 4) * ratio));
    double weakest = 1e9;
    int weakestAt = -1;
    for (int x = cap; x < focused.width() - cap; ++x) {
        double best = 1;
        for (int y = int(2 * ratio); y < int(10 * ratio); ++y)
            best = std::max(best, contrast(focused.pixel(x, y), plain.pixel(x, y)));
        if (best < weakest) {
            weakest = best;
            weakestAt = x;
        }
    }
    EXPECT_GE(weakest, 3.0) << "weakest column " << weakestAt << " of " << focused.width();
}
