#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace vuzavo {

class Chip;
class ProtectionConfirmSheet;
class ProtectionMalwareList;
class ProtectionModel;
class ProtectionPrivacyList;
class ProtectionResultSheet;
class ProtectionSidePanel;
class ProtectionWorkingStage;
class Spinner;

// The Protection screen: the backdrop, the toolbar with the two tab chips and the count, the
// chosen tab's list (a progress indicator before the first scan), the side panel, and above them
// the working stage and the confirmation and result sheets while the model holds them. Showing it
// starts the module's first scan.
class ProtectionView : public QWidget {
    Q_OBJECT
public:
    explicit ProtectionView(ProtectionModel& model, QWidget* parent = nullptr);

    ProtectionModel& model() const { return model_; }
    ProtectionPrivacyList* privacyList() const { return privacy_; }
    ProtectionMalwareList* malwareList() const { return malware_; }
    ProtectionSidePanel* sidePanel() const { return side_; }
    ProtectionConfirmSheet* confirmSheet() const;
    ProtectionResultSheet* resultSheet() const;
    ProtectionWorkingStage* stage() const;
    Chip* privacyChip() const { return privacyChip_; }
    Chip* malwareChip() const { return malwareChip_; }
    QString countText() const;
    bool showsProgress() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    ProtectionModel& model_;
    QWidget* content_;
    QWidget* backdrop_;
    Chip* privacyChip_;
    Chip* malwareChip_;
    QWidget* count_;
    Spinner* spinner_;
    ProtectionPrivacyList* privacy_;
    ProtectionMalwareList* malware_;
    ProtectionSidePanel* side_;
    QPointer<ProtectionConfirmSheet> confirm_;
    QPointer<ProtectionResultSheet> result_;
    QPointer<ProtectionWorkingStage> stage_;
};

} // namespace vuzavo
