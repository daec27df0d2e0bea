#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"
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
    : QWidget(host), cardWidth_(cardWidth), card_(new SheetCard(this)), layout_(new QVBoxLayout(card_)),
      trap_(new FocusTrap(this)) {
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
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
    layout_->addWidget(widget, 0, alignment);
    placeCard();
}

void ModuleSheet::addSpacing(int points) {
    layout_->addSpacing(points);
    placeCard();
}

GlowButton* ModuleSheet::addDoneFooter(std::function<void()> onDone, FooterNote note) {
    return addDoneFooter(std::move(onDone), note == FooterNote::trash ? QStringLiteral("confirm.note") : QString());
}

GlowButton* ModuleSheet::addDoneFooter(std::function<void()> onDone, const QString& noteKey) {
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    addSpacing(20);
    addContent(done, {});
    addFooterNote(noteKey);
    setDefaultButton(done);
    connect(done, &QAbstractButton::clicked, this, std::move(onDone));
    return done;
}

TrashNotice* ModuleSheet::addConfirmFooter(QAbstractButton* cancel, QAbstractButton* confirm, FooterNote note,
                                           ButtonSplit split) {
    addSpacing(20);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(cancel, split == ButtonSplit::even ? 1 : 0);
    row->addWidget(confirm, 1);
    addContent(buttons, {});
    setActionButton(confirm);
    setCancelButton(cancel);
    addFooterNote(note == FooterNote::trash ? QStringLiteral("confirm.note") : QString());
    return footerNote_;
}

void ModuleSheet::addFooterNote(const QString& key) {
    if (key.isEmpty()) return;
    footerNote_ = new TrashNotice;
    footerNote_->setTextKey(key);
    addSpacing(14);
    addContent(footerNote_, {});
}

QRect ModuleSheet::cardGeometry() const { return card_->geometry(); }

void ModuleSheet::placeCard() {
    const int cardHeight =
        layout_->hasHeightForWidth() ? layout_->heightForWidth(cardWidth_) : layout_->sizeHint().height();
    const int available = height() - 2 * outerMargin;
    // A tall card keeps 20 points from the top; the sheet neither scrolls nor clips it.
    const int top = cardHeight >= available ? outerMargin : outerMargin + (available - cardHeight) / 2;
    card_->setGeometry((width() - cardWidth_) / 2, top, cardWidth_, cardHeight);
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
    if (watched == card_ && event->type() == QEvent::LayoutRequest) {
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

void ModuleSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.62f));

    const QRectF card = card_->geometry();
    const QPainterPath shape = paint::roundedRect(card, cornerRadius);
    if (shadowFor_ != card.size().toSize()) {
        const double dpr = devicePixelRatioF();
        QImage mask((card.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.fillPath(paint::roundedRect(QRectF(QPointF(), card.size()), cornerRadius), Qt::black);
        m.end();
        shadow_ = paint::blurredShadow(mask, paint::colour(Theme::violet, 0.55), shadowRadius);
        shadowFor_ = card.size().toSize();
    }
    const int margin = paint::margin(shadowRadius);
    p.drawImage(card.topLeft() + QPointF(-margin, 10 - margin), shadow_);

    p.fillPath(shape, paint::colour(Theme::sheetFill));
    QLinearGradient sheen(0, card.top(), 0, card.center().y());
    sheen.setColorAt(0, paint::colour(Theme::violet, 0.22));
    sheen.setColorAt(1, paint::colour(Theme::violet, 0));
    p.fillPath(shape, sheen);
    paint::strokeInside(p, card, cornerRadius, paint::gradient(Theme::spectrumDiagonal(), card, 0.8), 1.2);
}

void ModuleSheet::mousePressEvent(QMouseEvent* event) {
    pressOnBackdrop_ = event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModuleSheet::mouseReleaseEvent(QMouseEvent* event) {
    const bool onBackdrop = !card_->geometry().contains(event->position().toPoint());
    if (pressOnBackdrop_ && onBackdrop && event->button() == Qt::LeftButton && onDismiss_) {
        pressOnBackdrop_ = false;
        onDismiss_();
        return;
    }
    pressOnBackdrop_ = false;
    event->accept();
}

ModuleSheet::~ModuleSheet() {
    trap_->setActive(false);
    openedFrom_.giveBack(this);
}

void ModuleSheet::hideEvent(QHideEvent* event) {
    trap_->setActive(false);
    openedFrom_.giveBack(this);
    QWidget::hideEvent(event);
}

void ModuleSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    openedFrom_.remember(this);
    // Return and Escape reach the sheet from the start, unless a field inside it already has focus.
    if (!isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
    trap_->setActive(true);
}

void ModuleSheet::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Here no button inside has the focus (a focused button takes both keys itself). An action
    // never starts from a key the user could not see land on it: the key shows where it is.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (plain && (enter || event->key() == Qt::Key_Space)) {
        if (action_ && action_->isEnabled() && action_->isVisible()) {
            action_->setFocus(Qt::TabFocusReason);
        } else if (enter && default_ && default_->isEnabled() && default_->isVisible()) {
            default_->click();
        }
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (cancel_) {
            if (cancel_->isEnabled()) {
                cancel_->click();
            }
        } else if (onDismiss_) {
            onDismiss_();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vuzavo
