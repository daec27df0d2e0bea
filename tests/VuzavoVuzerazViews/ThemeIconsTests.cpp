#include "VuzavoVuzeraz/Shell/Views/ThemeIcons.h"
#include "tests/VuzavoVuzerazViews/ScratchIconTheme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;

// Each name is asked of the theme once per size and pixel ratio, whether the theme has it or not;
// asking again, in any order of the same cases, asks nothing.
TEST(ThemeIcons, AsksTheThemeOncePerNamesSizeAndRatioAMissToo) {
    ScratchIconTheme theme(QStringLiteral("scratch-once"), {QStringLiteral("found")});
    struct Case {
        QStringList names;
        QSize box;
        double ratio;
        int asked; // names asked of the theme the first time
        bool drawn;
    };
    const QString found = QStringLiteral("found"), missing = QStringLiteral("no-such-icon"),
                  other = QStringLiteral("no-such-icon-either");
    const Case cases[] = {
        {{found}, {28, 28}, 1, 1, true},
        {{found}, {28, 28}, 2, 1, true},
        {{found}, {44, 44}, 1, 1, true},
        {{missing, found}, {28, 28}, 1, 2, true},
        {{missing, other}, {28, 28}, 1, 2, false},
        {{missing}, {28, 28}, 1.5, 1, false},
    };
    for (const Case& c : cases) {
        const int before = ThemeIcons::lookups();
        EXPECT_EQ(!ThemeIcons::picture(c.names, c.box, c.ratio).isNull(), c.drawn) << c.box.width() << " " << c.ratio;
        EXPECT_EQ(ThemeIcons::lookups() - before, c.asked) << c.box.width() << " " << c.ratio;
    }
    const int before = ThemeIcons::lookups();
    for (const Case& c : cases) ThemeIcons::picture(c.names, c.box, c.ratio);
    EXPECT_EQ(ThemeIcons::lookups(), before);
    // Another theme is asked afresh.
    ScratchIconTheme next(QStringLiteral("scratch-next"), {QStringLiteral("found")});
    EXPECT_FALSE(ThemeIcons::picture({found}, {28, 28}, 1).isNull());
    EXPECT_EQ(ThemeIcons::lookups(), before + 1);
}

// The kept picture draws the pixels the icon draws itself, centred and never enlarged in a larger
// box, scaled down in a smaller one, at both pixel ratios.
TEST(ThemeIcons, DrawsWhatTheIconDraws) {
    ScratchIconTheme theme(QStringLiteral("scratch-same"), {QStringLiteral("found")});
    const QIcon icon = QIcon::fromTheme(QStringLiteral("found"));
    ASSERT_FALSE(icon.isNull());
    for (double ratio : {1.0, 2.0})
        for (const QRect box : {QRect(3, 5, 28, 28), QRect(2, 1, 61, 57), QRect(4, 4, 44, 30)}) {
            auto canvas = [&] {
                QImage image(QSize(72, 72) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(10, 12, 30));
                return image;
            };
            QImage direct = canvas(), kept = canvas();
            {
                QPainter p(&direct);
                icon.paint(&p, box);
            }
            {
                QPainter p(&kept);
                EXPECT_TRUE(ThemeIcons::paint(p, {QStringLiteral("found")}, QRectF(box)));
            }
            EXPECT_EQ(direct, kept) << ratio << " " << box.width() << "x" << box.height();
        }
}
