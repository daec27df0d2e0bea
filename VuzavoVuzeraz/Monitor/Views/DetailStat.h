#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace vuzavo {

// A statistic tile of a detail page: an upper-case title (up to two lines), the value glowing in
// its tint, an optional note; 66 points high. Changes are never animated.
class DetailStat : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileHeight = 66;

    explicit DetailStat(QWidget* parent = nullptr);

    // Redraws only when something changed.
    void set(const QString& title, const QString& value, const std::optional<QString>& note, const QColor& tint);

    QString title() const { return title_; }
    QString value() const { return value_; }
    std::optional<QString> note() const { return note_; }
    QColor tint() const { return tint_; }

    QSize sizeHint() const override { return {110, tileHeight}; }
    QSize minimumSizeHint() const override { return {40, tileHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString value_;
    std::optional<QString> note_;
    QColor tint_;
    paint::WidgetPicture picture_;
};

} // namespace vuzavo
