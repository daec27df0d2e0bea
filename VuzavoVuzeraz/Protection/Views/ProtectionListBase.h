#pragma once

#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace vuzavo {

class ProtectionModel;

// The common frame of the two tab lists: the content is a column of painted elements, laid out
// again when the model changes or the width does; only the elements in view are painted, and a
// click runs the action of the topmost element under it.
class ProtectionListBase : public PaintedList {
    Q_OBJECT
public:
    struct Element {
        QRectF rect; // in content coordinates
        std::function<void(QPainter&, const QRectF&, bool hovered)> paint;
        std::function<void()> click; // none for decoration
        // What assistive technology reads for the element (empty: not an element of its own),
        // and the tooltip shown over it.
        QString label = {};
        QString toolTip = {};
        // A selectable row's state (none: not selectable).
        std::optional<bool> checked = {};
    };

    explicit ProtectionListBase(ProtectionModel& model, QWidget* parent = nullptr);

    ProtectionModel& model() const { return model_; }
    const std::vector<Element>& elements() const { return elements_; }
    double contentHeight() const { return height_; }
    // Clicks the element under a point of the viewport (tests and the mouse).
    bool clickAt(QPointF point);
    void refresh();
    // The tooltip of the topmost element under a point of the viewport that has one.
    QString toolTipAt(QPointF point) const override;
    // The elements that assistive technology sees, in order (those with a label).
    std::vector<const Element*> accessibleElements() const;
    // The keyboard's current element: one with an action (a row's mark, a button), or none.
    const Element* current() const;

protected:
    // Fills the elements for a content width; returns the content height.
    virtual double build(std::vector<Element>& elements, double width) = 0;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The key stops are the elements with an action, in drawn order; Space and Return run the
    // action (toggle a mark, press a button). The current one is found again by its label when
    // the model rebuilds the list.
    std::size_t keyStopCount() const override { return actionable().size(); }
    KeyStop keyStop(std::size_t index) const override;
    void pressStop(std::size_t index, StopKey key) override;
    QString keyStopLabel(std::size_t index) const override;

private:
    std::vector<std::size_t> actionable() const;

    ProtectionModel& model_;
    std::vector<Element> elements_;
    double height_ = 0;
};

} // namespace vuzavo
