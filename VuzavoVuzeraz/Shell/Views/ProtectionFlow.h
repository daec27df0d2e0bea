#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>

#include <limits>
#include <vector>

namespace vuzavo {

// A row layout that wraps: items go left to right at their ideal size, `spacing` apart, and a new
// row starts when the next item would pass the width (an item first in its row stays there even
// when wider). Rows are top-aligned and not centred. Painted views (the Protection badges, the
// monitor charts' legends) use arrange() alone.
class ProtectionFlow : public QLayout {
public:
    struct Item {
        int index = 0;
        double x = 0;
        QSizeF size;
    };
    struct Row {
        double y = 0;
        double height = 0;
        double width = 0;
        std::vector<Item> items;
    };

    explicit ProtectionFlow(double spacing, QWidget* parent = nullptr);
    ~ProtectionFlow() override;

    static std::vector<Row> arrange(const std::vector<QSizeF>& sizes, double width, double spacing);
    // The size that fits a proposed width (infinity when none is proposed).
    static QSizeF fittingSize(const std::vector<QSizeF>& sizes, double width, double spacing);

    double flowSpacing() const { return spacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> sizes() const;

    double spacing_;
    QList<QLayoutItem*> items_;
};

} // namespace vuzavo
