#pragma once

#include <QAbstractButton>

namespace vuzavo {

// A folder the confirmation offers to move with a program that it cannot tell for certain is the
// program's: a tick box (unticked at first), the folder and what it holds, wrapped over as many
// lines as it needs. Clicking it or pressing Space ticks it.
class OfferedFolderRow : public QAbstractButton {
    Q_OBJECT
public:
    OfferedFolderRow(const QString& title, const QString& detail, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString detail() const { return detail_; }
    void setDetail(const QString& detail);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString detail_;
};

} // namespace vuzavo
