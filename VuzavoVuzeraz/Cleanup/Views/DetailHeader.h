#pragma once

#include <QString>
#include <QWidget>

namespace vuzavo {

// The detail panel's top: the category's symbol and title over the selection line, right of the
// back button it is given.
class DetailHeader : public QWidget {
public:
    DetailHeader(QWidget* back, QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& title, const QString& line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* back_;
    QString symbol_;
    QString title_;
    QString line_;
};

} // namespace vuzavo
