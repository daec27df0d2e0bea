#pragma once

#include "DaziruClutter/DiskTree.h"

#include <QAccessibleInterface>
#include <QPointer>

namespace vuzavo {

class LensFolderList;

// A painted folder row as a screen reader sees it: one button named by the row's name, size,
// file count and badges, selected while the row is marked; pressing it acts as a click.
class LensRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LensRowAccessible(LensFolderList* list, const daziru::clutter::DiskNode* node);

    // Makes folder lists answer with their rows in view; once per process.
    static void install();

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The row's index among the rows in view, if it is still one of them.
    std::optional<std::size_t> index() const;

    QPointer<LensFolderList> list_;
    const daziru::clutter::DiskNode* node_;
};

} // namespace vuzavo
