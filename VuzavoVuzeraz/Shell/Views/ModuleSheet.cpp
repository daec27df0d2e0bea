#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// The card keeps clicks inside it from reaching the backdrop.
class SheetCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

constexpr double shadowRadius = 40;

} // namespace

ModuleSheet::ModuleSheet(QWidget* host, int cardWidth)
    : QWidget(host), m_cardWidth(cardWidth), m_card(new SheetCard(this)), m_layout(new QVBoxLayout(m_card)) {
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    raise();
    placeCard();
}

void ModuleSheet::addContent(QWidget* widget, Qt::Alignment alignment) {
    m_layout->addWidget(widget, 0, alignment);
    placeCard();
}

void ModuleSheet::addSpacing(int points) {
    m_layout->addSpacing(points);
    placeCard();
}

GlowButton* ModuleSheet::addDoneFooter(std::function<void()> onDone) {
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    addSpacing(20);
    addContent(done, {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    setDefaultButton(done);
    connect(done, &QAbstractButton::clicked, this, std::move(onDone));
    return done;
}

void ModuleSheet::addConfirmFooter(QAbstractButton* cancel, QAbstractButton* confirm) {
    addSpacing(20);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    addContent(buttons, {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    setDefaultButton(confirm);
    setCancelButton(cancel);
}

QRect ModuleSheet::cardGeometry() const { return m_card->geometry(); }

void ModuleSheet::placeCard() {
    const int cardHeight =
        m_layout->hasHeightForWidth() ? m_layout->heightForWidth(m_cardWidth) : m_layout->sizeHint().height();
    const int available = height() - 2 * outerMargin;
    // A tall card keeps 20 points from the top; the sheet neither scrolls nor clips it.
    const int top = cardHeight >= available ? outerMargin : outerMargin + (available - cardHeight) / 2;
    m_card->setGeometry((width() - m_cardWidth) / 2, top, m_cardWidth, cardHeight);
    update();
}

bool ModuleSheet::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        placeCard();
    }
    return QWidget::event(event);
}

bool ModuleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard();
    }
    if (watched == m_card && event->type() == QEvent::LayoutRequest) {
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

void ModuleSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.62f));

    const QRectF card = m_card->geometry();
    const QPainterPath shape = paint::roundedRect(card, cornerRadius);
    if (m_shadowFor != card.size().toSize()) {
        const double dpr = devicePixelRatioF();
        QImage mask((card.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.fillPath(paint::roundedRect(QRectF(QPointF(), card.size()), cornerRadius), Qt::black);
        m.end();
        m_shadow = paint::blurredShadow(mask, paint::colour(Theme::violet, 0.55), shadowRadius);
        m_shadowFor = card.size().toSize();
    }
    const int margin = paint::margin(shadowRadius);
    p.drawImage(card.topLeft() + QPointF(-margin, 10 - margin), m_shadow);

    p.fillPath(shape, QColor::fromRgbF(0.06f, 0.055f, 0.13f));
    QLinearGradient sheen(0, card.top(), 0, card.center().y());
    sheen.setColorAt(0, paint::colour(Theme::violet, 0.22));
    sheen.setColorAt(1, paint::colour(Theme::violet, 0));
    p.fillPath(shape, sheen);
    paint::strokeInside(p, card, cornerRadius, paint::gradient(Theme::spectrumDiagonal(), card, 0.8), 1.2);
}

void ModuleSheet::mousePressEvent(QMouseEvent* event) {
    m_pressOnBackdrop = event->button() == Qt::LeftButton && !m_card->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModuleSheet::mouseReleaseEvent(QMouseEvent* event) {
    const bool onBackdrop = !m_card->geometry().contains(event->position().toPoint());
    if (m_pressOnBackdrop && onBackdrop && event->button() == Qt::LeftButton && m_onDismiss) {
        m_pressOnBackdrop = false;
        m_onDismiss();
        return;
    }
    m_pressOnBackdrop = false;
    event->accept();
}

ModuleSheet::~ModuleSheet() { returnFocus(); }

void ModuleSheet::returnFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!m_openedFrom || !m_openedFrom->isVisible() || !m_openedFrom->isEnabled()) return;
    // Only when the focus is in the sheet (or nowhere): a later choice of the user's stands.
    if (focus && focus != this && !isAncestorOf(focus)) return;
    m_openedFrom->setFocus(Qt::OtherFocusReason);
}

void ModuleSheet::hideEvent(QHideEvent* event) {
    returnFocus();
    QWidget::hideEvent(event);
}

void ModuleSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != this && !isAncestorOf(focus)) {
        m_openedFrom = focus;
    }
    // Return and Escape reach the sheet from the start, unless a field inside it already has focus.
    if (!isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
}

void ModuleSheet::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Space confirms as Return does while no button inside has the focus (a focused button takes
    // both keys itself).
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        if (m_default && m_default->isEnabled() && m_default->isVisible()) {
            m_default->click();
        }
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (m_cancel) {
            if (m_cancel->isEnabled()) {
                m_cancel->click();
            }
        } else if (m_onDismiss) {
            m_onDismiss();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vuzavo
