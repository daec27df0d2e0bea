#pragma once

#include "VuzavoVuzeraz/Shell/ScanPhase.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace vuzavo {

enum class ClutterTab;
class ClutterModel;
class GlowButton;
class MiniDaziru;
class QuietButton;
class SizeBar;

// One clutter tab in the side panel: its symbol, title and state line (a dash, a size bar while
// it scans, or its count) and its bytes once ready. Clicking shows the tab.
class ClutterTabTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 50;

    ClutterTabTile(ClutterModel& model, ClutterTab tab, QWidget* parent = nullptr);

    ClutterTab tab() const { return tab_; }
    bool isCurrent() const;
    // The count line of a ready tab ("12 files", "3 groups", "5 items").
    QString countText() const;
    // The count, and what the files take when that is much less than the figure says:
    // "1 file · 0 bytes on disk"; in less room than that (font, width) what they take alone.
    QString stateText(std::optional<std::pair<QFont, double>> room = std::nullopt) const;
    // The byte figure of a ready tab; the large files by their length, as their rows show them.
    QString figureText() const;
    SizeBar* bar() const { return bar_; }
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClutterModel& model_;
    ClutterTab tab_;
    bool hovering_ = false;
    // What the tile last showed outside a scan; a choice changes none of it, so it repaints only
    // when this moves.
    struct Shown {
        std::uint64_t lists = 0;
        int kind = 0;
        bool current = false;
        std::int64_t count = 0;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
    SizeBar* bar_;
};

// The clutter screen's right-hand column: the swirl with the headline bytes (selected, else
// reclaimable), what they mean, the tab tiles, rescan and clear-selection, the button that moves
// the selection to the Trash and the Trash notice.
class ClutterSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    // In a narrow screen the panel gives way first, so the lists keep room for file names.
    static constexpr int leastPanelWidth = 250;
    // The panel's width in a clutter screen `screenWidth` points wide.
    static int widthFor(int screenWidth);

    explicit ClutterSidePanel(ClutterModel& model, QWidget* parent = nullptr);

    // The swirl's phase: cleaning during a run, ready before the first scan, scanning while the
    // scan or the photo search runs, else done.
    ScanPhase phase() const;
    // The headline number and unit.
    QString headlineNumber() const;
    QString headlineUnit() const;
    QString captionKey() const;
    QString detailLine() const;
    MiniDaziru* swirl() const { return swirl_; }
    ClutterTabTile* tile(ClutterTab tab) const;
    QuietButton* rescanButton() const { return rescan_; }
    QuietButton* clearButton() const { return clear_; }
    GlowButton* trashButton() const { return trash_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClutterModel& model_;
    QWidget* figure_;
    MiniDaziru* swirl_;
    QWidget* caption_;
    QWidget* detail_;
    QString shownFigure_, shownCaption_, shownDetail_; // what the three last painted
    std::array<ClutterTabTile*, 4> tiles_{};
    QWidget* actions_;
    QuietButton* rescan_;
    QuietButton* clear_;
    GlowButton* trash_;
};

} // namespace vuzavo
