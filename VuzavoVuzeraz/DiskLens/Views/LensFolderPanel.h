#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include <QWidget>

#include <vector>

namespace vuzavo {

class GlowButton;
class QuietButton;
class SearchField;
class LensFolderList;
class PermanentNotice;
class TrashNotice;

// The side panel of a finished scan: the focused folder's header, search, select-all, its
// children as rows, and the footer with the selection, the main action and reveal.
class LensFolderPanel : public QWidget {
    Q_OBJECT
public:
    explicit LensFolderPanel(DiskLensModel& model, QWidget* parent = nullptr);

    LensFolderList* list() const { return list_; }
    GlowButton* mainButton() const { return main_; }
    QuietButton* revealButton() const { return reveal_; }
    bool showsPermanentNotice() const;
    // Whether the main action empties the Trash (the focus lies in it).
    bool emptiesTrash() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void place();
    QRectF selectAllRect() const;

    DiskLensModel& model_;
    SearchField* search_;
    LensFolderList* list_;
    GlowButton* main_;
    QuietButton* reveal_;
    PermanentNotice* permanent_;
    TrashNotice* trashNotice_;
};

} // namespace vuzavo
