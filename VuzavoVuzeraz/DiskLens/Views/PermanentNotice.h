#pragma once

#include <QWidget>

namespace vuzavo {

// "Deleted for good": the empty-Trash sheet's and the Trash folder panel's warning.
class PermanentNotice : public QWidget {
    Q_OBJECT
public:
    explicit PermanentNotice(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vuzavo
