#pragma once

// The three modal cards of the Disk Lens screen and the line saying that items go for good.

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QWidget>

#include <string>
#include <vector>

namespace vuzavo {

class GlowButton;

// "Deleted for good": the empty-Trash sheet's and the Trash folder panel's warning.
class PermanentNotice : public QWidget {
    Q_OBJECT
public:
    explicit PermanentNotice(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class LensConfirmSheet : public ModuleSheet {
    Q_OBJECT
public:
    LensConfirmSheet(QWidget* host, DiskLensModel& model, std::vector<const daziru::clutter::DiskNode*> nodes);
    // One 42-point row and a divider each; six rows before it scrolls.
    static double listHeight(std::size_t count);
    double shownListHeight() const { return listHeight_; }

private:
    double listHeight_ = 0;
};

class LensEmptyTrashSheet : public ModuleSheet {
    Q_OBJECT
public:
    LensEmptyTrashSheet(QWidget* host, DiskLensModel& model, TrashBin::Contents contents);
    GlowButton* confirmButton() const { return confirm_; }

private:
    GlowButton* confirm_;
};

class LensResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    LensResultSheet(QWidget* host, DiskLensModel& model, LensResult result);
    // One 32-point row and a divider each; five rows before it scrolls.
    static double listHeight(std::size_t count);
    // The kept items by path, any case, in the user's collation; equal paths keep their order.
    static std::vector<LensKeptItem> keptOrder(std::vector<LensKeptItem> items);
    double shownListHeight() const { return listHeight_; }

private:
    double listHeight_ = 0;
};

} // namespace vuzavo
