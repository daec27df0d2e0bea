#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace vuzavo {

class FrameLoop;
class FreedLine;

// The large result in the middle of the side panel's card area after a clean that left no card
// and no failure: a breathing glow behind a ring with a check mark, the caption and the freed
// bytes in large digits.
class CleanSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr double breathSeconds = 1.8;

    // `freed` counts every byte removed, the `trashed` ones among them.
    explicit CleanSummary(std::int64_t freed, QWidget* parent = nullptr, std::int64_t trashed = 0);

    std::int64_t freed() const { return freed_; }
    void setFreed(std::int64_t freed, std::int64_t trashed = 0);
    // The bytes the caption names, as shown (zero is written as a number).
    QString freedText() const;
    // "Space freed", or "Moved to the Trash" when all went there.
    QString captionKey() const;
    // The glowing disc's scale: 0.94 ... 1.12 while it breathes.
    double discScale() const;
    bool isGlowing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Where the disc is centred, and the area it covers at its largest.
    QPointF discCentre() const;
    QRect discArea() const;
    void paintContent(QPainter& p);

    std::int64_t freed_;
    std::int64_t trashed_;
    FrameLoop* breath_; // one cycle: out and back
    bool glowing_ = false;
    // The blurred disc at its largest, scaled down as it breathes; ring, check and texts, made
    // again only when the size or the number changes.
    QImage disc_;
    double discRatio_ = 0;
    paint::WidgetPicture content_;
};

// The same result as a compact card heading the card list, after a clean that left cards or
// failures.
class CompactSummary : public QWidget {
    Q_OBJECT
public:
    explicit CompactSummary(std::int64_t freed, QWidget* parent = nullptr, std::int64_t trashed = 0);

    std::int64_t freed() const { return freed_; }
    void setFreed(std::int64_t freed, std::int64_t trashed = 0);
    QString freedText() const;
    FreedLine* line() const { return line_; }

private:
    std::int64_t freed_;
    std::int64_t trashed_;
    FreedLine* line_;
};

} // namespace vuzavo
