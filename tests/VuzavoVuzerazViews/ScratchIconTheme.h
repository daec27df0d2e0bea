#pragma once

#include "tests/Support/TempDir.h"

#include <QIcon>
#include <QImage>
#include <QStringList>

#include <string>

namespace vuzavo::test {

// An icon theme of its own in a temporary folder, the only one searched while it lives: the theme
// `name` with one folder of 48-pixel pictures, holding `icons` (each a 48 x 48 picture of two
// colours). Without icons, every name is one the theme lacks. The search paths and the theme's
// name come back at the end. Each theme made is named afresh (`name` and a number): what was looked
// up stays kept per theme for the process, so a test run again in one process meets a new theme.
class ScratchIconTheme {
public:
    explicit ScratchIconTheme(const QString& baseName, const QStringList& icons = {})
        : paths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        static int made = 0;
        const QString name = baseName + QStringLiteral("-") + QString::number(++made);
        folder_.writeFile(name.toStdString() + "/index.theme",
                          "[Icon Theme]\nName=Scratch\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        folder_.makeDir(name.toStdString() + "/48x48/apps");
        for (const QString& icon : icons) {
            QImage picture(48, 48, QImage::Format_ARGB32);
            picture.fill(QColor(40, 160, 220));
            for (int y = 8; y < 40; ++y)
                for (int x = 8; x < 40; ++x) picture.setPixelColor(x, y, QColor(250, 120, 40, 200));
            picture.save(QString::fromStdString((folder_ / (name.toStdString() + "/48x48/apps/")).string()) + icon +
                         QStringLiteral(".png"));
        }
        QIcon::setThemeSearchPaths({QString::fromStdString(folder_.str())});
        QIcon::setThemeName(name);
    }
    ~ScratchIconTheme() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }
    ScratchIconTheme(const ScratchIconTheme&) = delete;
    ScratchIconTheme& operator=(const ScratchIconTheme&) = delete;

private:
    daziru::test::TempDir folder_;
    QStringList paths_;
    QString name_;
};

} // namespace vuzavo::test
