#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

namespace vuzavo {

// The pointer position over the Cleanup screen, in its "root" coordinates; none while the pointer
// is elsewhere. One per main window, used on the main thread.
class PointerState : public QObject {
    Q_OBJECT
public:
    explicit PointerState(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QPointF>& location() const { return location_; }
    // Notifies only on a real change.
    void setLocation(std::optional<QPointF> location);

signals:
    void locationChanged();

private:
    std::optional<QPointF> location_;
};

} // namespace vuzavo
