#pragma once

#include <QWidget>

namespace vuzavo {

// A card's small note line, shown as given; one line, shrinking to 70 % before it is cut.
class MonitorNote : public QWidget {
    Q_OBJECT
public:
    explicit MonitorNote(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static QFont noteFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace vuzavo
