#include "VuzavoVuzeraz/Cleanup/Views/SidePanelHeader.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

QFont headlineFont() { return paint::font(29, QFont::DemiBold, paint::Design::rounded); }
QFont sublineFont() { return paint::font(13, QFont::Normal); }

} // namespace

SidePanelHeader::SidePanelHeader(QWidget* parent)
    : QWidget(parent), m_phaseMove(new Ease(0.35, 1, this)), m_sublineFade(new Ease(0.25, 1, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF sub(sublineFont());
    setFixedHeight(int(std::ceil(paint::lineHeight(headlineFont()) + 6 + 2 * sub.lineSpacing())));
    connect(m_phaseMove, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_sublineFade, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
}

void SidePanelHeader::setTexts(ScanPhase phase, const QString& headline, const QString& subline, bool animate) {
    animate = animate && !Motion::reduced();
    if (phase != m_phase && m_started) {
        m_previousHeadline = m_headline;
        m_phaseMove->setTarget(0);
        m_phaseMove->finish();
        m_phaseMove->setTarget(1);
        if (!animate) {
            m_phaseMove->finish();
        }
    }
    if (subline != m_subline && m_started) {
        m_previousSubline = m_subline;
        m_sublineFade->setTarget(0);
        m_sublineFade->finish();
        m_sublineFade->setTarget(1);
        if (!animate) {
            m_sublineFade->finish();
        }
    }
    m_started = true;
    m_phase = phase;
    m_headline = headline;
    m_subline = subline;
    setAccessibleName(headline);
    setAccessibleDescription(subline);
    update();
}

void SidePanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double t = std::clamp(m_phaseMove->value(), 0.0, 1.0);
    const double s = std::clamp(m_sublineFade->value(), 0.0, 1.0);
    if (t >= 1 && s >= 1) {
        // Settled, the texts are still: drawn once, copied when what lies beneath repaints.
        m_settled.draw(
            painter, *this, [this](QPainter& p) { paintTexts(p, 1, 1); }, m_headline + QLatin1Char('\n') + m_subline);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintTexts(painter, t, s);
}

void SidePanelHeader::paintTexts(QPainter& p, double t, double s) {
    const double headlineHeight = paint::lineHeight(headlineFont());
    if (t < 1 && !m_previousHeadline.isEmpty()) {
        paintHeadline(p, m_previousHeadline, -10 * t, 1 - t);
    }
    paintHeadline(p, m_headline, 10 * (1 - t), t);

    const QRectF subline(0, headlineHeight + 6, width(), height() - headlineHeight - 6);
    p.setFont(sublineFont());
    if (s < 1 && !m_previousSubline.isEmpty()) {
        p.setPen(paint::white(0.55 * (1 - s)));
        p.drawText(subline, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elidedTwoLines(m_previousSubline));
    }
    p.setPen(paint::white(0.55 * s));
    p.drawText(subline, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elidedTwoLines(m_subline));
}

void SidePanelHeader::paintHeadline(QPainter& p, const QString& text, double shift, double opacity) {
    const double height = paint::lineHeight(headlineFont());
    const paint::FittedText fitted = paint::fit(text, headlineFont(), width(), 0.6);
    const QRectF r(0, shift, width(), height);
    QLinearGradient fill(0, r.top(), 0, r.bottom());
    fill.setColorAt(0, paint::white(opacity));
    fill.setColorAt(1, paint::white(0.78 * opacity));
    p.setFont(fitted.font);
    p.setPen(QPen(QBrush(fill), 1));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

QString SidePanelHeader::elidedTwoLines(const QString& text) const {
    const QFontMetricsF metrics(sublineFont());
    const double room = std::max(1.0, double(width()));
    if (metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).height() <=
        2 * metrics.lineSpacing() + 1) {
        return text;
    }
    QString cut = text;
    while (cut.size() > 1 &&
           metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, cut + QChar(0x2026)).height() >
               2 * metrics.lineSpacing() + 1) {
        cut.chop(1);
    }
    return cut.trimmed() + QChar(0x2026);
}

} // namespace vuzavo
