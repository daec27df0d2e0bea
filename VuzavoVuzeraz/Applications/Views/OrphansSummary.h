#pragma once

#include <QWidget>

#include <cstdint>

namespace vuzavo {

class AppsModel;
class GlowButton;
class MiniDaziru;
class TrashNotice;
class ValueLabel;

// The side panel in orphans mode: a swirl with the selected orphan bytes, the selected and found
// totals, and the button that asks to remove the selected orphans.
class OrphansSummary : public QWidget {
    Q_OBJECT
public:
    explicit OrphansSummary(AppsModel& model, QWidget* parent = nullptr);

    std::int64_t selectedBytes() const;
    // Every found group's size; nothing found counts as zero.
    std::int64_t allBytes() const;
    QString selectionLine() const;
    MiniDaziru* swirl() const { return swirl_; }
    GlowButton* removeButton() const { return remove_; }
    TrashNotice* notice() const { return notice_; }
    void refresh();

private:
    AppsModel& model_;
    ValueLabel* number_;
    ValueLabel* unit_;
    MiniDaziru* swirl_;
    ValueLabel* line_;
    GlowButton* remove_;
    TrashNotice* notice_;
};

} // namespace vuzavo
