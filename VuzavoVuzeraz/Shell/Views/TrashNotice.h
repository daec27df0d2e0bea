#pragma once

#include <QWidget>

namespace vuzavo {

// The one-line note that removed items go to the Trash. The caller places and stretches it; the
// content stays centred.
class TrashNotice : public QWidget {
    Q_OBJECT
public:
    explicit TrashNotice(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vuzavo
