#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include <QWidget>

#include <vector>

namespace vuzavo {

class AccessBanner;
class GlowButton;
class QuietButton;
class SearchField;
class LensFolderList;
class PermanentNotice;
class TrashNotice;
class VoiceButton;
class VoicePlayer;

// The side panel of a finished scan: the focused folder's header, search, select-all, its
// children as rows, and the footer with the selection, the main action and reveal.
class LensFolderPanel : public QWidget {
    Q_OBJECT
public:
    LensFolderPanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent = nullptr);

    LensFolderList* list() const { return list_; }
    GlowButton* mainButton() const { return main_; }
    QuietButton* revealButton() const { return reveal_; }
    AccessBanner* accessBanner() const { return banner_; }
    VoiceButton* voiceButton() const { return voice_; }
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
    int searchTop() const;

    DiskLensModel& model_;
    VoiceButton* voice_;
    AccessBanner* banner_;
    SearchField* search_;
    LensFolderList* list_;
    GlowButton* main_;
    QuietButton* reveal_;
    PermanentNotice* permanent_;
    TrashNotice* trashNotice_;
};

} // namespace vuzavo
