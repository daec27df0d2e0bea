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

    bool isShown() const { return shown_; }
    void setShown(bool shown, bool animate);
    // Ends a running fade at its end (review pictures and tests).
    void finish();

private:
    void apply();

    QWidget* widget_;
    Ease* ease_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    bool keepsSpace_;
    bool shown_ = true;
    bool started_ = false;
};

} // namespace vuzavo
