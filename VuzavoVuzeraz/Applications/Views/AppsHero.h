#pragma once

#include <QWidget>

namespace vuzavo {

class AppsModel;
class MiniDaziru;
class ValueLabel;

// The side panel while nothing is focused: a swirl with the number of installed applications,
// the module's caption and their total size.
class AppsHero : public QWidget {
    Q_OBJECT
public:
    explicit AppsHero(AppsModel& model, QWidget* parent = nullptr);

    MiniDaziru* swirl() const { return swirl_; }
    QString countText() const;
    QString totalText() const;
    void refresh();

private:
    AppsModel& model_;
    ValueLabel* count_;
    MiniDaziru* swirl_;
    ValueLabel* total_;
};

} // namespace vuzavo
