#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vuzavo {

class ArrowStrip;
class Chip;
class DriveCard;
class DrivesIconButton;
class DrivesModel;
class GlowButton;
class QuietButton;
class Spinner;
class Spring;

// The right-hand column of the Drives screen: the caption with the loading spinner and the
// refresh button, the drive cards in their internal and external groups, and the controls: the
// test size chips (a size that does not fit the selected drive is disabled and dimmed), why a
// test cannot start, start or cancel, and erase for the selected drive.
class DrivesSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;

    explicit DrivesSidePanel(DrivesModel& model, QWidget* parent = nullptr);

    void refresh();

    DrivesIconButton* refreshButton() const { return refresh_; }
    const std::vector<DriveCard*>& cards() const { return cards_; }
    DriveCard* card(const std::string& id) const;
    // The group captions shown, in order ("drives.groupMac", "drives.groupExternal").
    QStringList groups() const { return groupKeys_; }
    // How many cards each group holds (internal, external).
    std::pair<int, int> groupCounts() const { return counts_; }
    const std::array<Chip*, 3>& chips() const { return chips_; }
    // Whether a size fits the selected drive (its free space at least the size plus 1 GB).
    bool fits(std::int64_t size) const;
    GlowButton* startButton() const { return start_; }
    QuietButton* cancelButton() const { return cancel_; }
    QuietButton* formatButton() const { return format_; }
    // The blocker hint shown, empty when none.
    QString hint() const;
    bool showsEmptyText() const;
    // The one line above the list that says why nothing can be ejected or erased.
    bool showsReadOnlyNotice() const;
    // The part of the list in view, in list coordinates, and whether cards lie beyond its top or
    // its bottom edge (each edge then fades under a chevron).
    QRect shownPart() const;
    bool continuesAbove() const;
    bool continuesBelow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A card (or a button on it) that takes the keyboard focus is scrolled into view at once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildList();
    // Tab order from `previous` through the size chips and the action buttons.
    void chainControls(QWidget* previous);
    void layoutControls();
    // Scrolls the list the least that shows the card, springing there unless motion is reduced
    // or it is to be there at once.
    void revealCard(QWidget* card, bool atOnce = false);
    // After the list or its room changed size: the selected card that was in view stays in view.
    void keepSelectionInView();
    bool selectionInView() const;
    // The list's offset after the least move that shows the card whole.
    int offsetShowing(QWidget* card) const;
    void placeCues();

    DrivesModel& model_;
    Spinner* spinner_;
    DrivesIconButton* refresh_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    // Up and Down (Home and End) go from card to card.
    ArrowStrip* cardArrows_;
    QWidget* empty_;
    QWidget* readOnly_;
    QWidget* controls_;
    std::array<Chip*, 3> chips_{};
    QWidget* hint_;
    GlowButton* start_;
    QuietButton* cancel_;
    QuietButton* format_;
    std::vector<DriveCard*> cards_;
    std::vector<QWidget*> headers_;
    QStringList groupKeys_;
    std::pair<int, int> counts_{0, 0};
    std::vector<std::string> listedIDs_;
    std::vector<std::string> listedVolumes_;
    std::optional<std::string> shownSelection_;
    bool selectionSeen_ = false;
    Spring* scrollMove_; // the list's offset while it springs to a newly selected card
    // Whether the selected card is to be kept in view as the list's room changes: until the user
    // scrolls it out of view.
    bool followSelection_ = true;
    bool scrolling_ = false; // the panel itself moves the list
    QWidget* cueAbove_;
    QWidget* cueBelow_;
};

} // namespace vuzavo
