/*
 * Gives screen readers a view of a list whose rows are painted rather than being widgets. The
 * installed factory answers for the folder list with an interface whose children are the rows in
 * view. A row interface remembers its node and looks up the current index on each query, so it
 * survives scrolling and resorting but turns invalid once its row leaves the view.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensRowAccessible.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"

#include <QAccessibleWidget>

namespace vuzavo {

namespace {

// The folder list: its children are the rows in view, not its scroll bars.
class LensListAccessible : public QAccessibleWidget {
public:
    explicit LensListAccessible(LensFolderList* list) : QAccessibleWidget(list, QAccessible::List) {}

    int childCount() const override {
        const auto [first, last] = list()->rowsInView();
        return static_cast<int>(last - first);
    }
    QAccessibleInterface* child(int index) const override {
        // The range is half-open and index counts from its first row: with first 10, child 2 is
        // rows()[12].
        const auto [first, last] = list()->rowsInView();
        if (index < 0 || first + static_cast<std::size_t>(index) >= last) return nullptr;
        return QAccessible::accessibleInterface(
            list()->accessibleRow(list()->rows()[first + static_cast<std::size_t>(index)]));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            // Rows match by interface pointer, so this relies on child() returning the same object
            // again for the same row.
            if (this->child(i) == child) return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* row = child(i);
            // x and y are screen coordinates, as is the row's rect(). Rows whose interface is
            // absent are passed over.
            if (row && row->rect().contains(x, y)) return row;
        }
        return nullptr;
    }

private:
    LensFolderList* list() const { return static_cast<LensFolderList*>(widget()); }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<LensFolderList*>(object)) return new LensListAccessible(list);
    // Null tells Qt that this factory does not handle the object.
    return nullptr;
}

} // namespace

LensRowAccessible::LensRowAccessible(LensFolderList* list, const daziru::clutter::DiskNode* node)
    : list_(list), node_(node) {}

void LensRowAccessible::install() {
    // A static local is initialised on the first call alone, so repeated calls do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

// node_ is compared as a pointer here and not dereferenced. The other methods read through it only
// after this lookup succeeds, since the node may no longer be in the list. list_ becomes null when
// the list is destroyed.
std::optional<std::size_t> LensRowAccessible::index() const {
    if (!list_) return std::nullopt;
    const auto& rows = list_->rows();
    const auto [first, last] = list_->rowsInView();
    for (std::size_t i = first; i < last; ++i) {
        if (rows[i] == node_) return i;
    }
    return std::nullopt;
}

bool LensRowAccessible::isValid() const { return index().has_value(); }

QAccessibleInterface* LensRowAccessible::parent() const {
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString LensRowAccessible::text(QAccessible::Text kind) const {
    if (kind != QAccessible::Name || !isValid()) return {};
    return list_->accessibleText(*node_);
}

QRect LensRowAccessible::rect() const {
    auto at = index();
    if (!at) return {};
    // rowRect is in content coordinates: a row at 420 with a scroll offset of 400 lies 20 below
    // the viewport's top, from where it is mapped to the screen.
    const QRectF row = list_->rowRect(*at).translated(0, -list_->scrollOffset());
    return QRect(list_->viewport()->mapToGlobal(row.topLeft().toPoint()), row.size().toSize());
}

QAccessible::State LensRowAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = false;
    state.selectable = true;
    // A state other than all, such as a partial selection, is reported as not selected.
    state.selected = list_->state(*node_) == SelectionState::all;
    return state;
}

void* LensRowAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The action interface is the second base class and may sit at another address than this, so
    // the cast must happen before the pointer becomes void*.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList LensRowAccessible::actionNames() const { return {pressAction()}; }

void LensRowAccessible::doAction(const QString& name) {
    if (name != pressAction()) return;
    // The index is looked up at the moment of the press; a row that has left the view does
    // nothing.
    if (auto at = index()) list_->activate(*at, false);
}

} // namespace vuzavo
