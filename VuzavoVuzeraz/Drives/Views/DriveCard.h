#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include <QAbstractButton>
#include <QColor>
#include <QLinearGradient>

#include <optional>

namespace vuzavo {

class DrivesIconButton;
class DrivesModel;
class Ease;

// One drive of the Drives panel: its connection tile, name, media and file system, usage bar,
// free space with the remembered rates, why it cannot be erased, and its badges; its erase and
// eject buttons sit in the title row. A click (or Space) selects the drive.
class DriveCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cardWidth = 364; // with 4 points of glow room on each side

    DriveCard(DrivesModel& model, DriveItem drive, QWidget* parent = nullptr);

    const DriveItem& drive() const { return drive_; }
    bool isSelectedCard() const;
    DrivesIconButton* formatButton() const { return format_; }
    DrivesIconButton* ejectButton() const { return eject_; }
    // Follows the model: selection, busy stage, ejecting.
    void refresh();

    struct Badge {
        QString key;
        QString symbol;
        QColor tint;
    };
    static std::vector<Badge> badges(const DriveItem& drive);
    struct Usage {
        double fraction = 0;
        QColor tint;
        bool spectrum = true;
    };
    static Usage usage(const DriveItem& drive);
    // The rates of the remembered result, "388 / 421 MB/s", if there is one.
    QString rememberedText() const;

    QSize sizeHint() const override;
    // The height of a reason not to erase, wrapped to the card's text column.
    static double blockTextHeight(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int cardHeight() const;

    DrivesModel& model_;
    DriveItem drive_;
    bool hovering_ = false;
    Ease* hover_; // 0...1, follows hovering_ over 0.18 s
    DrivesIconButton* format_ = nullptr;
    DrivesIconButton* eject_ = nullptr;
};

} // namespace vuzavo
