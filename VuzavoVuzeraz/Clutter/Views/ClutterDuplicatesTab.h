#pragma once

#include "DaziruClutter/DuplicateFinder.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuzavo {

class ClutterModel;

// The duplicates tab: one card per group of identical files (the suggested keeper's picture,
// name, copy count and the space the other copies take, with a button that selects the suggested
// removals) over one row per copy. Only the cards in view are drawn, so thousands of groups
// scroll freely. With no groups: the empty seal, or the failure text when the finder failed.
class ClutterDuplicatesTab : public PaintedList {
    Q_OBJECT
public:
    static constexpr double headerHeight = 54;
    static constexpr double cardSpacing = 10;
    static constexpr double sidePadding = 24;
    static constexpr double topPadding = 14;
    static constexpr double bottomPadding = 24;
    static constexpr double cardInset = 13;
    static constexpr double bottomInset = 4;
    static constexpr double plainRowHeight = 44;
    static constexpr double badgeRowHeight = 62;

    explicit ClutterDuplicatesTab(ClutterModel& model, QWidget* parent = nullptr);

    enum class Shows { empty, failed, cards };
    Shows shows() const;

    // A copy row's looks: keeper, locked (not selected and refused by the rules), selected.
    struct CopyLook {
        bool keeper = false;
        bool locked = false;
        bool selected = false;
        double height() const { return keeper || locked ? badgeRowHeight : plainRowHeight; }
        double opacity() const { return selected ? 1.0 : 0.82; }
    };
    CopyLook look(const daziru::clutter::DuplicateGroup& group, const daziru::clutter::DuplicateFile& file) const;
    // "Created Mar 4, 2024 · Changed ..."; empty without dates.
    static QString dates(const daziru::clutter::DuplicateFile& file);
    static QString keepReasonKey(daziru::clutter::KeepReason reason);

    double cardHeight(std::size_t index) const;
    QRectF cardRect(std::size_t index) const;
    QRectF suggestRect(std::size_t index) const;
    QRectF copyRect(std::size_t index, std::size_t copy) const;
    // Per group: its suggestion button, then each copy's row (Space toggles its mark, Return shows
    // the file in the file manager).
    std::size_t keyStopCount() const override;
    KeyStop keyStop(std::size_t index) const override;
    std::size_t paintedCards() const { return painted_; }

    void setRevealer(std::function<void(const QString&)> reveal) { reveal_ = std::move(reveal); }

    // Reads the model again; after a choice, lays out again only the groups it touched.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    const std::vector<daziru::clutter::DuplicateGroup>& groups() const;
    int cardAt(double contentY) const;
    void paintCard(QPainter& painter, std::size_t index);
    // The look of a shown copy, through the model's path numbers where it can.
    CopyLook look(std::size_t index, std::size_t copy) const;
    double layoutHeight(std::size_t index) const;
    // Relays the groups holding the changed paths; false when it cannot tell (new lists).
    bool relayout(const std::vector<std::uint32_t>& paths);
    // Numbers each copy by the model's path index, once per lists version.
    void numberCopies() const;

    ClutterModel& model_;
    std::vector<double> tops_;
    std::vector<double> heights_;
    std::uint64_t laidOutLists_ = ~std::uint64_t(0);
    static constexpr std::uint32_t unnumbered = ~std::uint32_t(0);
    mutable std::uint64_t numberedLists_ = ~std::uint64_t(0);
    mutable std::vector<std::vector<std::uint32_t>> copiesAt_; // per group and copy; unnumbered when unlisted
    // Path number to its groups: groupsOf_[groupsFrom_[n] .. groupsFrom_[n + 1]) (numbers past the end: none).
    mutable std::vector<std::uint32_t> groupsFrom_;
    mutable std::vector<std::uint32_t> groupsOf_;
    std::function<void(const QString&)> reveal_;
    std::size_t painted_ = 0;
};

} // namespace vuzavo
