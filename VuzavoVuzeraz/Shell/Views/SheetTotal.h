#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace vuzavo {

// The total under a confirmation's item list, 46 points high: the "confirm.total" caption in the
// accent (cyan unless told) on the leading side, the item count after it when there is one, the
// formatted bytes (or a figure given as text) with a glow of the accent on the trailing side, 14 points in.
class SheetTotal : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 46;
    explicit SheetTotal(QWidget* parent = nullptr);
    explicit SheetTotal(RGB accent, QWidget* parent = nullptr);
    std::int64_t total() const { return total_; }
    void setTotal(std::int64_t total);
    void setCount(std::optional<std::int64_t> count);
    // A total that is not only bytes: the figure's text in place of the formatted bytes, and a
    // detail in place of the item count.
    void setTexts(const QString& figure, const QString& detail);
    QString figureText() const;
    // Where the figure's text ends, in the total's coordinates: the column the rows' figures end in.
    double figureRight() const { return width() - 14.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RGB accent_ = Theme::cyan;
    std::int64_t total_ = 0;
    std::optional<std::int64_t> count_;
    std::optional<QString> figure_;
    QString detail_;
};

} // namespace vuzavo
