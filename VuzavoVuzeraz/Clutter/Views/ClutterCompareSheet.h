#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace vuzavo {

class ArrowStrip;
class ClutterSuggestControl;
class GlowButton;
class QuietButton;
class StripCue;

// One photo of the compared group: its picture (a click toggles it), name and folder, the best
// shot's badges, resolution, size, date, sharpness against the sharpest, its status and keep-only.
// A stop of the keyboard, drawn with the ring round the card: Space toggles the photo as a click
// on the picture does; Return goes on to the sheet, which closes.
class ClutterCompareColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr double inset = 11;

    ClutterCompareColumn(ClutterModel& model, SimilarPhotoGroup group, SimilarPhoto photo, double sharpness,
                         double width, QWidget* parent = nullptr);

    const SimilarPhoto& photo() const { return photo_; }
    bool isBest() const { return photo_.url == group_.best; }
    bool isLocked() const;
    // The status text's key and colour.
    QString statusKey() const;
    // "<n> %": the sharpness against the sharpest photo, rounded.
    static QString percent(double sharpness);
    QRectF pictureRect() const;
    QRectF statusRect() const;
    QuietButton* keepOnlyButton() const { return keepOnly_; }
    // Called when the keyboard brings the focus to the photo or its keep-only button.
    void setOnFocus(std::function<void()> onFocus) { onFocus_ = std::move(onFocus); }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClutterModel& model_;
    SimilarPhotoGroup group_;
    SimilarPhoto photo_;
    double sharpness_;
    double width_;
    QuietButton* keepOnly_;
    std::function<void()> onFocus_;
};

// The photos of one similar group side by side, with the group's suggest control, the selected
// bytes and Done (also Return and a click beside the card), which closes it. Where the photos run
// past the sheet's width the strip scrolls sideways under the strip cue; the arrows go along the
// photos (and along their keep-only buttons), and the photo or button that takes the focus is
// brought into view clear of the cue.
class ClutterCompareSheet : public ModuleSheet {
    Q_OBJECT
public:
    ClutterCompareSheet(QWidget* host, ClutterModel& model, SimilarPhotoGroup group);

    // 620 points for one or two photos, 906 for three or more.
    static int sheetWidth(std::size_t photos);
    // The largest sharpness of the group, never below the smallest positive double.
    static double largestSharpness(const SimilarPhotoGroup& group);
    const std::vector<ClutterCompareColumn*>& columns() const { return columns_; }
    QScrollArea* scroller() const { return scroller_; }
    StripCue* cue() const { return cue_; }
    ClutterSuggestControl* suggestControl() const { return suggest_; }
    std::int64_t selectedBytes() const;
    void refresh();

private:
    // Scrolls the strip so the column shows whole, clear of the cues where there is room.
    void reveal(ClutterCompareColumn* column);

    ClutterModel& model_;
    SimilarPhotoGroup group_;
    std::vector<ClutterCompareColumn*> columns_;
    QScrollArea* scroller_;
    StripCue* cue_;
    ArrowStrip* photoArrows_;
    ArrowStrip* keepArrows_;
    ClutterSuggestControl* suggest_;
    QWidget* footer_;
};

} // namespace vuzavo
