#pragma once

#include <QGraphicsEffect>

namespace vuzavo {

// How far a panel of the popover has come in: drawn at `progress` opacity and scaled about its
// centre from `startScale` (at 0) to full size (at 1). Only set while a panel enters or leaves;
// at rest the panel draws itself.
class RevealEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit RevealEffect(double startScale, QObject* parent = nullptr);

    void setProgress(double progress);
    double progress() const { return progress_; }

protected:
    void draw(QPainter* painter) override;

private:
    double startScale_;
    double progress_ = 0;
};

} // namespace vuzavo
