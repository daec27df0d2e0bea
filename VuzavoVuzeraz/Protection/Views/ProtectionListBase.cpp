/*
 * Runs a list whose rows are painted elements rather than child widgets. refresh() has build()
 * fill elements_, and painting, tool tips, clicks, key stops and accessibility all read that
 * vector until the next refresh. Element rectangles are in content coordinates, so code that deals
 * with the viewport or the screen has to apply the scroll offset. Running an action can trigger a
 * refresh, which makes element pointers and references stale.
 */
#include "VuzavoVuzeraz/Protection/Views/ProtectionListBase.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

namespace vuzavo {

namespace {

// One painted element as assistive technology sees it: its label, its place on screen, and a
// press action for the clickable ones. It looks its element up again on every question, as the
// list rebuilds its elements when the model changes.
class ElementAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index counts labelled elements only. With labels "A", "" and "B", index 1 is "B", though
    // it stands third in elements_.
    ElementAccessible(ProtectionListBase* list, int index) : list_(list), index_(index) {}

    // Turns false when the list is destroyed or a rebuild leaves too few labelled elements for
    // this index.
    bool isValid() const override { return list_ && element(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const auto* e = element();
        if (!e) return {};
        if (kind == QAccessible::Name) return e->label;
        if (kind == QAccessible::Help || kind == QAccessible::Description) return e->toolTip;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto* e = element();
        if (!e) return {};
        // From content to viewport coordinates, then to the screen: an element at y 500 with the
        // list scrolled by 300 lies 200 below the viewport's top.
        const QRectF local = e->rect.translated(0, -list_->scrollOffset());
        return QRect(list_->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    QAccessible::Role role() const override {
        const auto* e = element();
        return e && e->click ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto* e = element();
        if (!e) return state;
        // The visible slice in content coordinates, to compare with the element's untranslated
        // rectangle.
        const QRectF shown(0, list_->scrollOffset(), list_->viewport()->width(), list_->viewport()->height());
        state.invisible = !list_->isVisible();
        state.offscreen = !e->rect.intersects(shown);
        // An element whose checked holds no value is not checkable at all, which differs from one
        // that is unchecked.
        state.checkable = e->checked.has_value();
        state.checked = e->checked.value_or(false);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is the second base and lies at another address
        // than this object, so a bare this would give the caller a wrong pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        const auto* e = element();
        return e && e->click ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        const auto* e = element();
        if (e && e->click && name == pressAction()) {
            // Copied first, as the action may refresh the list and destroy the element that holds
            // it while it is still running.
            auto action = e->click;
            action();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The result points into the list's elements_, not into the temporary vector. It holds until
    // the next refresh, so look it up for each call and don't store it.
    const ProtectionListBase::Element* element() const {
        if (!list_) return nullptr;
        const auto shown = list_->accessibleElements();
        return index_ >= 0 && std::size_t(index_) < shown.size() ? shown[std::size_t(index_)] : nullptr;
    }

    // Becomes null when the widget goes away, which the methods above test before using the list.
    QPointer<ProtectionListBase> list_;
    int index_;
};

// The list with its labelled elements as children.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(ProtectionListBase* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListAccessible() override {
        // Registration handed these objects to Qt's accessibility cache, so they are released
        // through it by id; a plain delete would leave the cache with a dangling entry.
        for (const auto& [index, made] : children_) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }

    int childCount() const override { return int(list()->accessibleElements().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto& made = children_[index];
        // Made on first request and kept per index. After a rebuild the same object answers for
        // whichever element now has that index.
        if (!made) {
            made = new ElementAccessible(list(), index);
            QAccessible::registerAccessibleInterface(made);
        }
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, made] : children_) {
            if (made == child) return index;
        }
        return -1;
    }

private:
    ProtectionListBase* list() const { return static_cast<ProtectionListBase*>(widget()); }
    mutable std::map<int, QAccessibleInterface*> children_;
};

QAccessibleInterface* accessibleList(const QString&, QObject* object) {
    if (auto* list = qobject_cast<ProtectionListBase*>(object)) return new ListAccessible(list);
    // Null tells Qt that this factory doesn't handle the object, so it goes on to look elsewhere.
    return nullptr;
}

} // namespace

ProtectionListBase::ProtectionListBase(ProtectionModel& model, QWidget* parent) : PaintedList(parent), model_(model) {
    setFocusPolicy(Qt::StrongFocus);
    // A static local, so the factory is installed once, with the first list built, and then serves
    // the later ones too.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleList);
        return true;
    }();
    (void)installed;
}

QString ProtectionListBase::toolTipAt(QPointF point) const {
    const QPointF content = point + QPointF(0, scrollOffset());
    // Backwards, since later elements are painted over earlier ones and the topmost should answer.
    // Elements without a tip are passed over, so one beneath can still show its own.
    for (auto element = elements_.rbegin(); element != elements_.rend(); ++element) {
        if (!element->toolTip.isEmpty() && element->rect.contains(content)) return element->toolTip;
    }
    return {};
}

std::vector<const ProtectionListBase::Element*> ProtectionListBase::accessibleElements() const {
    std::vector<const Element*> shown;
    for (const Element& element : elements_) {
        if (!element.label.isEmpty()) shown.push_back(&element);
    }
    return shown;
}

void ProtectionListBase::refresh() {
    // build() gets an empty vector and returns the height of the whole content. Pointers handed
    // out by accessibleElements() or current() end here.
    elements_.clear();
    height_ = build(elements_, viewport()->width());
    // Has to follow build(), because key stops are worked out from the new elements.
    findStopAgain();
    setContentHeight(height_);
    viewport()->update();
    // Assistive technology is told that the children changed, and the event is skipped when none
    // is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

void ProtectionListBase::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    // Elements are laid out for the viewport's width, so a new size needs a new build.
    refresh();
}

void ProtectionListBase::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    double offset = scrollOffset();
    QRectF visible(0, offset, viewport()->width(), viewport()->height());
    QPointF pointer = hover() + QPointF(0, offset);
    for (const Element& element : elements_) {
        if (!element.paint || !element.rect.intersects(visible)) continue;
        painter.save();
        // Lets an element paint with its own content rectangle. Without save and restore around it
        // the shifts would add up: at offset 100 the third element would land 300 too high.
        painter.translate(0, -offset);
        element.paint(painter, element.rect, element.rect.contains(pointer));
        painter.restore();
    }
}

// Key stop n is the nth clickable element. For a heading, a button, a text and a button this gives
// {1, 3}, so stop 1 is elements_[3].
std::vector<std::size_t> ProtectionListBase::actionable() const {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i].click) indices.push_back(i);
    }
    return indices;
}

// Null when there is no current stop. The pointer is good until the next refresh.
const ProtectionListBase::Element* ProtectionListBase::current() const {
    const auto index = currentStopIndex();
    return index ? &elements_[actionable()[*index]] : nullptr;
}

// The index must be below the number of clickable elements, as neither lookup checks it. The
// rectangle stays in content coordinates.
PaintedList::KeyStop ProtectionListBase::keyStop(std::size_t index) const {
    const QRectF rect = elements_[actionable()[index]].rect;
    return {rect, rect.center()};
}

void ProtectionListBase::pressStop(std::size_t index, StopKey) {
    auto action = elements_[actionable()[index]].click; // the action may rebuild the elements
    action();
}

QString ProtectionListBase::keyStopLabel(std::size_t index) const { return elements_[actionable()[index]].label; }

bool ProtectionListBase::clickAt(QPointF point) {
    QPointF content = point + QPointF(0, scrollOffset());
    for (auto element = elements_.rbegin(); element != elements_.rend(); ++element) {
        // An element without an action doesn't block the click: a label painted over a clickable
        // row lets it through to the row.
        if (element->click && element->rect.contains(content)) {
            auto action = element->click; // the action may rebuild the elements
            action();
            return true;
        }
    }
    return false;
}

void ProtectionListBase::mouseReleaseEvent(QMouseEvent* event) {
    // The element under the pointer at release is the one that acts.
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

} // namespace vuzavo
