#pragma once

#include "VuzavoVuzeraz/Effects/DaziruClock.h"

#include <QWidget>

class QLabel;
class QSpacerItem;

namespace vuzavo {

// The content of the About window (400 by 480 points): a small slowly turning swirl with the
// symbol over it, the brand title, the version, a thin spectrum rule and the developer, credit and
// legal lines.
class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);

    // "about.version" filled with the application's version and build number ("–" for a missing
    // one).
    static QString version();

    QSize sizeHint() const override { return {400, 480}; }
    // Where the turning emblem lies (236 by 236 points, centred above the title).
    QRect emblemRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int emblemSide = 236;

    QLabel* versionLabel_;
    QSpacerItem* emblemSpace_;
    DaziruClock emblemClock_;
};

} // namespace vuzavo
