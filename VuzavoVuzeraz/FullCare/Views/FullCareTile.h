#pragma once

#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace vuzavo {

class FrameLoop;
class FullCareModel;
class QuietButton;
class SizeBar;
namespace paint {
class WidgetPicture;
}

// What one tile shows, worked out from the model and its contributor on every evaluation.
struct FullCareTileContent {
    FullCareState state;
    std::optional<FullCareRunResult> cleaned; // the run's result for this module, phase done only
    std::int64_t safe = 0;                    // safe bytes, phase result only
    QString caption;                          // a localisation key
    std::optional<QString> value;
    std::optional<QString> badge;
    bool canReview = false;
    bool check = false; // a check mark before the value (freed bytes)
    bool locked = false; // unavailable for want of access: the lock and the magenta caption

    static FullCareTileContent make(const FullCareModel& model, const FullCareContributor& contributor);
};

// The round review button of the slim tile.
class TileReviewButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 26;
    explicit TileReviewButton(QWidget* parent = nullptr);
    void setTileHovered(bool hovered);
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool tileHovered_ = false;
};

class Ease;

// One contributor's line in the Full Care panel: icon, title, caption, the trailing value, the
// safe or freed badge and the review control, which opens the contributor's module. The slim form
// (compact) is for five or more contributors. It reports its frame in the screen's coordinates.
class FullCareTile : public QWidget, public HiddenRelease {
    Q_OBJECT
public:
    FullCareTile(FullCareModel& model, FullCareContributor& contributor, bool compact, QWidget* parent = nullptr);
    ~FullCareTile() override;

    FullCareContributor& contributor() const { return contributor_; }
    bool isCompact() const { return compact_; }
    bool isHovering() const { return hovering_; }
    // How far the scanning look has come (0 none, 1 full): the panel draws the tile's glow
    // outside its edge at this strength.
    double scanLevel() const;
    // How far the glow reaches outside the tile (its radius of 12 points).
    static constexpr int glowReach = 24;
    double cornerRadius() const;
    const FullCareTileContent& content() const { return content_; }
    QAbstractButton* reviewButton() const { return review_; }
    // The review: the contributor prepares its screen, then the application shows its module.
    void reviewAction();
    // Reads the model again.
    void refresh();

    static int heightFor(bool compact) { return compact ? 57 : 92; }
    // The least height a short window may press the tile to: its text, value and badge still fit.
    static int leastHeightFor(bool compact) { return compact ? 45 : 66; }
    // The module's symbol on the tile.
    static QString symbol(AppModule module);

    QSize sizeHint() const override;
    // How many times the tile's look was drawn anew (for tests): a still tile keeps its picture,
    // so repaints of what lies beneath it only lay that picture again.
    int lookPaints() const { return lookPaints_; }
    // The kept picture: drawn again when the tile is next shown.
    void releaseHidden() override;

signals:
    void frameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutChildren();
    void paintIcon(QPainter& painter, const QRectF& box) const;
    void paintTrailing(QPainter& painter, const QRectF& area) const;
    void paintLook(QPainter& painter);
    // Whatever the look shows has changed: the kept picture is drawn again.
    void lookChanged();

    FullCareModel& model_;
    FullCareContributor& contributor_;
    bool compact_;
    bool hovering_ = false;
    FullCareTileContent content_;
    // The hover look eases over 0.18 s and the scanning look (highlight, tint border, glow) over
    // 0.25 s; both stop when they arrive.
    Ease* hover_;
    Ease* scan_;
    QAbstractButton* review_;
    SizeBar* bar_;
    FrameLoop* ellipsis_;
    std::unique_ptr<paint::WidgetPicture> picture_;
    int lookGeneration_ = 0;
    int lookPaints_ = 0;
};

} // namespace vuzavo
