#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QSpacerItem;

#include <array>
#include <map>
#include <vector>

namespace vuzavo {

class Caption;
class FullCareModel;
class FullCareHeadline;
class FullCareTile;
class GlowButton;
class RescanButton;
class VoicePlayer;

// The right-hand panel of the Full Care screen, 420 points wide: brand row, caption, headline,
// subline, one tile per contributor, the action control and the Trash note.
class FullCarePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 420;

    FullCarePanel(FullCareModel& model, VoicePlayer* voice, QWidget* parent = nullptr);

    // The headline and subline texts for the model as it stands.
    static QString headline(const FullCareModel& model);
    static QString subline(const FullCareModel& model);

    // What the action control is in a phase.
    struct Action {
        QString titleKey;
        QString symbol;
        bool busy = false;
        bool rescanBeside = false; // the round rescan button before it (the run row)
        bool operator==(const Action&) const = default;
    };
    static Action action(const FullCareModel& model);

    const std::vector<FullCareTile*>& tiles() const { return tiles_; }
    GlowButton* button() const { return button_; }
    RescanButton* rescanButton() const { return rescan_; }
    QString shownHeadline() const;
    QString shownSubline() const;
    FullCareHeadline* headlineView() const { return headline_; }

    // Reads the model again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void act();
    // A short panel takes its room from the tiles and the gaps between them, down to their least.
    void fitTiles();

    FullCareModel& model_;
    std::vector<FullCareTile*> tiles_;
    QBoxLayout* tileColumn_;
    std::array<QSpacerItem*, 3> headGaps_{}; // above the brand row, below it, above the tiles
    QWidget* headlineArea_; // holds the lines' place in the column
    GlowButton* button_;
    RescanButton* rescan_;
    FullCareHeadline* headline_;
    std::map<const FullCareTile*, QImage> glows_; // each tile's glow, made once per size
};

} // namespace vuzavo
