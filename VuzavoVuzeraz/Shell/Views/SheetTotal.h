#pragma once

#include <QWidget>

#include <cstdint>

namespace vuzavo {

// The total under a confirmation's item list, 46 points high: the "confirm.total" caption in cyan
// on the leading side, the formatted bytes with a cyan glow on the trailing side, 14 points in.
class SheetTotal : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 46;
    explicit SheetTotal(QWidget* parent = nullptr);
    std::int64_t total() const { return total_; }
    void setTotal(std::int64_t total);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t total_ = 0;
};

} // namespace vuzavo
