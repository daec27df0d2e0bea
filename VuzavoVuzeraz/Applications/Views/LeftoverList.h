#pragma once

#include "DaziruUninstall/Models.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <functional>
#include <string>
#include <vector>

namespace vuzavo {

// The found leftovers of one application in the detail panel: one section per leftover group in
// the groups' fixed order (a group without items shows nothing), each a header with the group's
// size over its rows with confidence badges. Only the lines in view are drawn.
class LeftoverList : public PaintedList {
    Q_OBJECT
public:
    LeftoverList(AppsModel& model, daziru::uninstall::InstalledApp app, QWidget* parent = nullptr);

    // One line of the list: a section header or an item's row.
    struct Line {
        LeftoverGroup group = LeftoverGroup::support;
        std::optional<std::size_t> item; // index into the found list; none for a header
        std::int64_t groupBytes = 0;     // headers only
        double top = 0;
        double height = 0;
    };
    const std::vector<Line>& lines() const { return lines_; }
    // The line's rectangle in the viewport's coordinates.
    QRectF lineRect(const Line& line) const;

    void setRevealer(std::function<void(const std::string& path)> reveal) { reveal_ = std::move(reveal); }
    void refresh();

    QString toolTipAt(QPointF point) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const std::vector<daziru::uninstall::Leftover>* found() const;
    const Line* lineAt(double contentY) const;

    AppsModel& model_;
    daziru::uninstall::InstalledApp app_;
    std::vector<Line> lines_;
    std::function<void(const std::string&)> reveal_;
};

} // namespace vuzavo
