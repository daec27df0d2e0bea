#pragma once

#include "VuzavoVuzeraz/Shell/AppModule.h"

#include <QWidget>

namespace vuzavo {

// The screen of a module that is not built yet: the common backdrop with a glass card that shows
// the module's symbol, a title saying the module arrives in a later build, and a short note.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(AppModule module, QWidget* parent = nullptr);

    AppModule module() const { return module_; }
    QString title() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppModule module_;
    QWidget* backdrop_;
    QWidget* card_;
};

} // namespace vuzavo
