#pragma once

#include "DaziruUninstall/Models.h"
#include "VuzavoVuzeraz/Applications/Views/AppBadges.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QHash>
#include <QImage>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

class AppsModel;
class Spinner;

// The installed applications as a grid of tiles or a list of rows, in the order of the model's
// visible list: a click focuses an application, its mark checks it (protected applications have
// no mark on a tile and a disabled one in a row). Only the tiles and rows in view are drawn. With
// nothing visible it shows progress while the catalogue loads, else "detail.empty".
class AppsCollection : public PaintedList {
    Q_OBJECT
public:
    static constexpr double minTile = 124;
    static constexpr double maxTile = 170;
    static constexpr double gridSpacing = 12;
    static constexpr double rowHeight = 46; // a row whose name takes one line
    static constexpr int maxNameLines = 2;
    static constexpr double rowSpacing = 5;
    static constexpr double sidePadding = 24;
    static constexpr double topPadding = 6;

    explicit AppsCollection(AppsModel& model, QWidget* parent = nullptr);

    enum class Shows { progress, empty, apps };
    Shows shows() const;
    const std::vector<daziru::uninstall::InstalledApp>& visible() const { return *shown_; }

    // The bottom padding: room for the batch bar while applications are checked.
    double bottomPadding() const;
    static double tileHeight();
    int columns() const;
    double tileWidth() const;
    // Where visible application `index` lies, and its mark, in the viewport's coordinates.
    QRectF itemRect(std::size_t index) const;
    // Where a tile's badges are drawn (empty in the list).
    QRectF badgesRect(std::size_t index) const;
    QRectF markRect(std::size_t index) const;
    double contentHeight() const;
    // How a list row lays out its texts, in the viewport's coordinates: the name (whole where it
    // can be, on a second line where one is too short: the row grows by a line), the badges after
    // it or leading the line below it, the version there, the last use (empty when it gave way to
    // the name) and the size.
    struct RowParts {
        QString name;          // as shown: its lines joined
        QStringList nameLines; // as drawn, one under the other
        bool nameCut = false;  // even its lines were too few: the tooltip says it whole
        QRectF nameRect;
        std::vector<AppBadges::Shown> badges;
        QRectF badgesRect;
        bool badgesBelow = false;
        QString version; // empty: none, or it gave way
        QRectF versionRect;
        QString used;
        QRectF usedRect;
        QString size;
        QRectF sizeRect;
    };
    // Empty in the grid.
    RowParts rowParts(std::size_t index) const;
    // A list row's height for `app` in a row `width` points wide.
    static double rowHeightFor(const daziru::uninstall::InstalledApp& app, double width);
    // The name of an application whose tile or row cuts it.
    QString toolTipAt(QPointF point) const override;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // One per application: Space toggles its mark, Return shows its detail.
    std::size_t keyStopCount() const override { return shown_->size(); }
    KeyStop keyStop(std::size_t index) const override;

private:
    int indexAt(QPointF point) const;
    void paintTile(QPainter& painter, const QRectF& rect, const daziru::uninstall::InstalledApp& app, bool hovering);
    static QRectF tileBadges(const QRectF& tile, const daziru::uninstall::InstalledApp& app);
    static RowParts rowParts(const QRectF& rect, const daziru::uninstall::InstalledApp& app);
    void paintRow(QPainter& painter, const QRectF& rect, const daziru::uninstall::InstalledApp& app, bool hovering);
    // A tile's icon with its shadow, made once per file, look and pixel ratio (scrolling and
    // hovering repaint often; blurring the shadow each time would not keep up).
    const QImage& tileIcon(const std::optional<std::string>& file, bool grey, bool hovering, double dpr);

    AppsModel& model_;
    std::shared_ptr<const std::vector<daziru::uninstall::InstalledApp>> shown_ =
        std::make_shared<const std::vector<daziru::uninstall::InstalledApp>>();
    double laidOutWidth_ = -1; // the room the rows were laid out in
    QHash<QString, QImage> tileIcons_;
    bool list_ = false;
    // In the list, where each row starts below the top padding, and where one more would: rows
    // differ in height.
    std::vector<double> rowTops_;
    Spinner* spinner_;
};

} // namespace vuzavo
