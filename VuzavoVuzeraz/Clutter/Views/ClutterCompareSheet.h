#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QWidget>

#include <vector>

class QScrollArea;

namespace vuzavo {

class ClutterSuggestControl;
class GlowButton;
class QuietButton;

// One photo of the compared group: its picture (a click toggles it), name and folder, the best
// shot's badges, resolution, size, date, sharpness against the sharpest, its status and keep-only.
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
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClutterModel& model_;
    SimilarPhotoGroup group_;
    SimilarPhoto photo_;
    double sharpness_;
    double width_;
    QuietButton* keepOnly_;
};

// The photos of one similar group side by side, with the group's suggest control, the selected
// bytes and Done (also Return and a click beside the card), which closes it.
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
    ClutterSuggestControl* suggestControl() const { return suggest_; }
    std::int64_t selectedBytes() const;
    void refresh();

private:
    ClutterModel& model_;
    SimilarPhotoGroup group_;
    std::vector<ClutterCompareColumn*> columns_;
    QScrollArea* scroller_;
    ClutterSuggestControl* suggest_;
    QWidget* footer_;
};

} // namespace vuzavo
