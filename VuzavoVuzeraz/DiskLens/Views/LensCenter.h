#pragma once

#include <QWidget>

#include <cstdint>

namespace vuzavo {

class DiskLensModel;

// The centre disc: the focused folder's (or the running scan's) name, size and file count, and a
// button that zooms out to the parent folder.
class LensCenter : public QWidget {
    Q_OBJECT
public:
    explicit LensCenter(DiskLensModel& model, QWidget* parent = nullptr);

    struct Values {
        std::int64_t size = 0;
        std::int64_t files = 0;
        bool canGoUp = false;
    };
    Values values() const;
    bool hovering() const { return hovering_; }
    // Zooms out when there is a way up.
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    DiskLensModel& model_;
    bool hovering_ = false;
};

} // namespace vuzavo
