#pragma once

#include <QObject>

class QGraphicsOpacityEffect;
class QWidget;

namespace vuzavo {

class Ease;

// Fades a widget in and out; hidden ones either leave the layout or keep their space and let
// clicks through.
class SidePanelFader : public QObject {
public:
    SidePanelFader(QWidget* widget, double seconds, bool keepsSpace);

    bool isShown() const { return m_shown; }
    void setShown(bool shown, bool animate);
    // Ends a running fade at its end (review pictures and tests).
    void finish();

private:
    void apply();

    QWidget* m_widget;
    Ease* m_ease;
    QGraphicsOpacityEffect* m_effect = nullptr;
    bool m_keepsSpace;
    bool m_shown = true;
    bool m_started = false;
};

} // namespace vuzavo
