#pragma once

#include <QWidget>

namespace vuzavo {

class AppsModel;
class MiniDaziru;
class TrashNotice;
class ValueLabel;

// The side panel while nothing is focused: a swirl with the number of installed applications,
// the module's caption and their total size, over the note of what removing the checked ones does.
class AppsHero : public QWidget {
    Q_OBJECT
public:
    explicit AppsHero(AppsModel& model, QWidget* parent = nullptr);

    MiniDaziru* swirl() const { return swirl_; }
    TrashNotice* notice() const { return notice_; }
    QString countText() const;
    QString totalText() const;
    void refresh();

private:
    AppsModel& model_;
    ValueLabel* count_;
    MiniDaziru* swirl_;
    ValueLabel* total_;
    TrashNotice* notice_;
};

} // namespace vuzavo
