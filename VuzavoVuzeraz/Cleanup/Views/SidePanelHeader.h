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

    Ease* m_phaseMove;
    Ease* m_sublineFade;
    ScanPhase m_phase = ScanPhase::ready;
    bool m_started = false;
    QString m_headline;
    QString m_previousHeadline;
    QString m_subline;
    QString m_previousSubline;
    paint::WidgetPicture m_settled;
};

} // namespace vuzavo
