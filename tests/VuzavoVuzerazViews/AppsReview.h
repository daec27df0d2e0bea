#pragma once

// Review pictures of the Applications screens: shots of widgets over the night backdrop, laid
// out on one page under build/<preset>/review/ and written one by one beside it.
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo::test {

// The screen behind a panel: the night with a violet glow, roughly as the backdrop looks.
class NightHost : public QWidget {
public:
    NightHost(int width, int height) { resize(width, height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), paint::colour(Theme::night));
        QRadialGradient glow(QPointF(width() * 0.2, height() * 0.3), width() * 0.9);
        glow.setColorAt(0, paint::colour(Theme::violet, 0.22));
        glow.setColorAt(1, paint::colour(Theme::violet, 0));
        p.fillRect(rect(), glow);
    }
};

// Runs the event loop for a moment (real time), so swirls and springs draw a few frames.
inline void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Puts the widget into a night host of its size and grabs it.
inline QImage shoot(QWidget* widget, int settleMs = 120) {
    NightHost host(widget->width(), widget->height());
    widget->setParent(&host);
    widget->move(0, 0);
    host.show();
    widget->show();
    runEvents(settleMs);
    QImage image = host.grab().toImage();
    widget->setParent(nullptr);
    return image;
}

struct ReviewPage {
    std::vector<std::pair<QString, QImage>> shots;

    void add(const QString& caption, const QImage& image) { shots.emplace_back(caption, image); }

    // Lays the shots out in rows no wider than `width` and writes the page and each shot.
    void save(const QString& name, int width = 1700) {
        const int gap = 24;
        int x = gap, y = 40, rowHeight = 0;
        std::vector<QPoint> at;
        for (const auto& [caption, image] : shots) {
            const int w = int(image.width() / image.devicePixelRatio());
            const int h = int(image.height() / image.devicePixelRatio());
            if (x + w + gap > width && x > gap) {
                x = gap;
                y += rowHeight + 40;
                rowHeight = 0;
            }
            at.emplace_back(x, y);
            x += w + gap;
            rowHeight = std::max(rowHeight, h);
        }
        QImage page(width, y + rowHeight + gap, QImage::Format_ARGB32_Premultiplied);
        page.fill(QColor(20, 20, 26));
        {
            QPainter p(&page);
            p.setFont(paint::font(11, QFont::DemiBold, paint::Design::monospaced));
            p.setPen(paint::white(0.6));
            for (std::size_t i = 0; i < shots.size(); ++i) {
                p.drawText(at[i] - QPoint(0, 10), shots[i].first);
                p.drawImage(at[i], shots[i].second);
            }
        }
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + name));
        ASSERT_TRUE(page.save(QDir(folder).absoluteFilePath(name + QStringLiteral(".png")), "PNG", 90));
        for (std::size_t i = 0; i < shots.size(); ++i) {
            shots[i].second.save(folder + QStringLiteral("/%1/%2.png").arg(name).arg(i, 2, 10, QLatin1Char('0')), "PNG",
                                 90);
        }
    }
};

} // namespace vuzavo::test
