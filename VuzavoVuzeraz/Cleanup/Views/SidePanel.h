#pragma once

#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVariantAnimation;

namespace vuzavo {

struct ScanCategory;
class AccessBanner;
class BrandRow;
class CardColumn;
class CardFramesKey;
class CategoryCard;
class CleanSummary;
class GlowButton;
class PointerState;
class ReadyPreview;
class ScanModel;
class SelectAllControl;
class SidePanelFader;
class SidePanelHeader;
class VoicePlayer;

// The right-hand column of the Cleanup screen, 420 points wide: brand line, a headline and a
// subline for the scan model's phase, the select-all control, the full disk access banner while
// access is missing, the card area (the ready preview, the category cards by section, the clean
// summaries), the one main button that moves the model on, and the Trash notice. It reads the
// model at every change and changes it only through the model's own operations.
class SidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 420;
    static constexpr int cardHeight = 48;

    SidePanel(ScanModel& model, VoicePlayer* voice, PointerState* pointer, CardFramesKey* frames = nullptr,
              QWidget* parent = nullptr);
    ~SidePanel() override;

    // The start of the screen's last shock effect (seconds on the model's clock); a change to a
    // value swells the card area briefly.
    void setShock(std::optional<double> shock);
    bool isBumped() const;
    // The category whose card the list scrolls to a moment after a scan ends (the scroll hook);
    // none by default.
    void setScrollTarget(std::optional<std::string> categoryID) { scrollTarget_ = std::move(categoryID); }

    // What the panel shows now.
    QString headline() const;
    QString subline() const;
    bool isSelectionBarVisible() const;
    struct MainButton {
        QString titleKey;
        QString symbol;
        bool busy = false;
        bool enabled = true;
        bool operator==(const MainButton&) const = default;
    };
    MainButton mainButton() const;
    // The categories with cards, in list order.
    std::vector<std::string> remainingCards() const;
    // The card area's items from the top: "summary", "failures", "section.<raw>" and the
    // category ids of the cards.
    std::vector<std::string> listEntries() const;
    bool showsReadyPreview() const;
    bool showsCleanSummary() const;
    bool showsAccessBanner() const;

    GlowButton* button() const { return button_; }
    SelectAllControl* selectAllControl() const { return selectAll_; }
    CategoryCard* card(const std::string& categoryID) const;
    QScrollArea* cardList() const { return list_; }
    // The list's scroll position (0 at the top).
    int scrollOffset() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void phaseChanged(ScanPhase to);
    void rebuildList();
    void layoutCardArea();
    void reportFrames();
    void scrollToTop();
    void scrollToCard();
    void pressMain();

    ScanModel& model_;
    QPointer<PointerState> pointer_;
    QPointer<CardFramesKey> frames_;
    std::optional<double> shock_;
    ScanPhase phase_;

    BrandRow* brand_;
    SidePanelHeader* header_;
    QWidget* selectionBar_;
    SelectAllControl* selectAll_;
    AccessBanner* banner_;
    QWidget* bannerBox_;
    SidePanelFader* barFader_;
    SidePanelFader* previewFader_;
    QWidget* cardArea_;
    ReadyPreview* preview_;
    QScrollArea* list_;
    CardColumn* column_;
    CleanSummary* summary_ = nullptr;
    GlowButton* button_;
    QVariantAnimation* bumpAnimation_;
    QVariantAnimation* scroll_;
    // The wait of the scroll hook, on the main scheduler so tests can drive it.
    std::unique_ptr<TaskScope> tasks_;
    TimerHandle scrollTo_;
    std::optional<std::string> scrollTarget_;
};

} // namespace vuzavo
