#pragma once

#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace vuzavo {

class Ease;

// The side panel's headline and subline. A new phase brings a new headline up from below while
// the old one leaves upwards; the subline cross-fades.
class SidePanelHeader : public QWidget {
public:
    explicit SidePanelHeader(QWidget* parent = nullptr);

    void setTexts(ScanPhase phase, const QString& headline, const QString& subline, bool animate);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The texts part way (t, s: 0 ... 1) through their headline move and subline fade.
    void paintTexts(QPainter& p, double t, double s);
    void paintHeadline(QPainter& p, const QString& text, double shift, double opacity);
    QString elidedTwoLines(const QString& text) const;

    Ease* phaseMove_;
    Ease* sublineFade_;
    ScanPhase phase_ = ScanPhase::ready;
    bool started_ = false;
    QString headline_;
    QString previousHeadline_;
    QString subline_;
    QString previousSubline_;
    paint::WidgetPicture settled_;
};

} // namespace vuzavo
