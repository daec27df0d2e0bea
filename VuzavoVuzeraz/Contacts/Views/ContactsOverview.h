#pragma once

#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QWidget>

#include <array>

namespace vuzavo {

class Caption;
class ContactsModel;
class CountingText;
class GlowButton;
class MiniDaziru;
class QuietButton;
class TabTile;

// The fixed column of the working Contacts screen: a small swirl with the card count before and
// after the chosen cleanup, the module caption, one tile per tab, the notice of limited access,
// the cleanup button and the note that a backup comes first.
class ContactsOverview : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 330;
    static constexpr int sidePadding = 22;
    static constexpr int swirlTop = 30;
    static constexpr int swirlSize = 250;
    static constexpr int leastSwirlSize = 120; // in a short window
    static constexpr int figureBoxWidth = 200;
    static constexpr int figureBoxHeight = 110;

    explicit ContactsOverview(ContactsModel& model, QWidget* parent = nullptr);

    const std::array<TabTile*, 4>& tiles() const { return tiles_; }
    GlowButton* cleanupButton() const { return cleanup_; }
    QuietButton* settingsButton() const { return settings_; }
    QWidget* limitedNotice() const { return limited_; }
    MiniDaziru* swirl() const { return swirl_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    ContactsModel& model_;
    MiniDaziru* swirl_;
    Caption* caption_;
    std::array<TabTile*, 4> tiles_{};
    QWidget* limited_;
    QuietButton* settings_;
    GlowButton* cleanup_;
    QWidget* note_;
    contacts_look::Counts counts_;
    paint::WidgetPicture countsPicture_;
    paint::WidgetPicture ground_; // the panel's translucent ground, under a swirl that keeps turning
    CountingText* total_ = nullptr; // the figures, rolling their changed digits
    CountingText* remaining_ = nullptr;
};

} // namespace vuzavo
