#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensEnvironment.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <optional>

namespace vuzavo {

// "12 GB free of 500 GB"; none without both sizes.
struct LensFormat {
    static std::optional<QString> capacity(const LensVolume& volume);
    // The used share for the bar, 0 to 1; none without both sizes or with a total below 1.
    static std::optional<double> usedFraction(const LensVolume& volume);
    static QString symbol(const LensVolume& volume);
    static QString displayName(const LensVolume& volume);
    // Why an item stays, as a badge says it: its title key and symbol.
    struct ReasonLook {
        QString title;
        QString symbol;
    };
    static ReasonLook reason(LensKeptReason reason);
};

// One card per volume (the chosen one marked) and the cross-volumes switch; painted, so a
// refreshed list costs one repaint. The keyboard stops at each card and at the switch; Space or
// Return chooses the card, or flips the switch.
class LensVolumeList : public PaintedList {
    Q_OBJECT
public:
    static constexpr int rowHeight = 62;
    static constexpr int spacing = 7;
    static constexpr int toggleHeight = 32;
    // Room round the cards for the focus ring, which the list would otherwise cut.
    static constexpr int ringRoom = 3;

    explicit LensVolumeList(DiskLensModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // In content coordinates (unscrolled).
    QRectF rowRect(std::size_t index) const;
    QRectF toggleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    std::size_t keyStopCount() const override;
    KeyStop keyStop(std::size_t index) const override;

private:
    DiskLensModel& model_;
};

} // namespace vuzavo
