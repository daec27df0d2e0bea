#include "VuzavoVuzeraz/Effects/Views/SidePanelFader.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

namespace vuzavo {

SidePanelFader::SidePanelFader(QWidget* widget, double seconds, bool keepsSpace)
    : QObject(widget), m_widget(widget), m_ease(new Ease(seconds, 1, this)), m_keepsSpace(keepsSpace) {
    connect(m_ease, &Ease::valueChanged, this, [this] { apply(); });
}

void SidePanelFader::setShown(bool shown, bool animate) {
    if (shown == m_shown && m_started) {
        return;
    }
    m_started = true;
    m_shown = shown;
    m_ease->setTarget(shown ? 1 : 0);
    if (!animate || Motion::reduced()) {
        m_ease->finish();
    }
    apply();
}

void SidePanelFader::finish() {
    m_ease->finish();
    apply();
}

void SidePanelFader::apply() {
    const double value = std::clamp(m_ease->value(), 0.0, 1.0);
    if (value >= 0.999) {
        m_widget->setGraphicsEffect(nullptr);
        m_effect = nullptr;
    } else {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect;
            m_widget->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(value);
    }
    const bool present = m_shown || value > 0.001;
    if (m_keepsSpace) {
        // Faded out, the content goes too (glows drawn outside it would stay otherwise).
        m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, !m_shown);
        m_widget->setEnabled(m_shown);
        m_widget->setVisible(true);
        for (QWidget* child : m_widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->setVisible(present);
        }
    } else {
        m_widget->setVisible(present);
    }
}

} // namespace vuzavo
