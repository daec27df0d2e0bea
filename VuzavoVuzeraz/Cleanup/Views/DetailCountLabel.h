#pragma once

#include <QString>
#include <QWidget>

namespace vuzavo {

// The visible item count at the trailing end of the detail panel's selection row.
class DetailCountLabel : public QWidget {
public:
    explicit DetailCountLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace vuzavo
