/*
 * Checks the symbol table against the pictures behind it: a mapped name must be unique and give a
 * mask with ink, an unmapped one must draw nothing, and the tint must be the colour the caller
 * passes. Results are read back as pixels, from masks or from canvases first filled with
 * transparency, so that ink there can only come from the drawing.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {
// One pixel with a non-zero alpha is enough, however faint. A null image has no rows to walk and
// so counts as having no ink.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

TEST(Symbols, EveryMappedSymbolIsBundledAndDraws) {
    QSet<QString> names;
    for (const SymbolEntry& entry : symbolTable()) {
        const QString name = QString::fromLatin1(entry.name);
        EXPECT_FALSE(names.contains(name)) << entry.name << " is mapped twice";
        names.insert(name);
        const QImage mask = symbolMask(name, QSizeF(16, 16), SymbolWeight::bold, 1);
        ASSERT_FALSE(mask.isNull()) << entry.name;
        EXPECT_TRUE(hasInk(mask)) << entry.name;
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/vuzavo/icons/LICENSE")));
}

TEST(Symbols, AnUnknownNameDrawsNothingAndIsLoggedOnce) {
    // A name of its own on every run: a name once logged stays so for the process.
    static int run = 0;
    const QString unknown = QStringLiteral("no.such.symbol.%1").arg(++run);
    daziru::platform::LogCapture capture;
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    drawSymbol(painter, QRectF(0, 0, 20, 20), unknown, Qt::white);
    drawSymbol(painter, QRectF(0, 0, 20, 20), unknown, Qt::white);
    painter.end();
    EXPECT_FALSE(hasInk(canvas));
    EXPECT_EQ(capture.linesStartingWith("ui: unknown symbol " + unknown.toStdString()).size(), 1u);
    EXPECT_TRUE(symbolResource(unknown).isEmpty());
}

TEST(Symbols, TintFollowsTheCallersBrush) {
    QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    drawSymbol(painter, QRectF(0, 0, 24, 24), QStringLiteral("trash.fill"), QColor(255, 0, 0));
    painter.end();
    // The canvas is premultiplied, so a red above 200 can only come with an alpha at least as
    // high.
    const QRgb centre = canvas.pixel(12, 14);
    EXPECT_GT(qAlpha(centre), 200);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 30);
}
