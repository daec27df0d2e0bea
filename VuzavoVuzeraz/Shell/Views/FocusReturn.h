#pragma once

#include <QPointer>
#include <QWidget>

namespace vuzavo {

// Where the keyboard goes back to when a layer (a sheet, a detail panel) closes: the widget that
// had the focus when the layer opened. Escape and the layer's own buttons close it alike.
class FocusReturn {
public:
    // Notes the focus now, unless it already lies in `layer` (a layer opened again keeps its
    // origin) or outside `within` when given (the rail, as a module is shown again under a layer).
    void remember(const QWidget* layer, const QWidget* within = nullptr);
    // Where the focus goes back to when nothing was noted or what was cannot take it.
    void setFallback(QWidget* widget) { fallback_ = widget; }
    // Gives the focus back when it is in `layer` or nowhere and the origin (else the fallback) can
    // still take it; a later choice of the user's stands. Forgets the origin either way.
    void giveBack(const QWidget* layer);

private:
    QPointer<QWidget> from_;
    QPointer<QWidget> fallback_;
};

} // namespace vuzavo
