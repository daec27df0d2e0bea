/*
 * Builds a search field from a frameless line edit laid over a capsule that the widget paints
 * itself, with the magnifying glass and the outline drawn beneath. The line edit holds the text;
 * its textChanged signal shows or hides the clear button, lays the children out again and is then
 * passed on. Focus is watched through an event filter on the edit, which drives an eased value
 * from 0 to 1 that painting uses to blend the idle look into the focused one.
 */
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace vuzavo {

namespace {

// Layout, minimum size and painting all use these three, so the painted glass and the edit beside
// it stay in step.
constexpr double iconPoints = 12;
constexpr double spacing = 8;
constexpr double padding = 12;

// The plain clear button: just its symbol, the whole box clickable.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::ArrowCursor);
        // Without focus of its own, a click here leaves the cursor in the edit and typing can go
        // on.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(vuzavo::text(QStringLiteral("confirm.cancel")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double box = paint::symbolBox(iconPoints);
        drawSymbol(p, QRectF(QPointF(width() / 2.0 - box / 2, height() / 2.0 - box / 2), QSizeF(box, box)),
                   QStringLiteral("xmark.circle.fill"), paint::white(0.5));
    }
};

} // namespace

SearchField::SearchField(const QString& promptKey, QWidget* parent)
    : QWidget(parent), promptKey_(promptKey), edit_(new QLineEdit(this)), clear_(new ClearButton(this)),
      focus_(new Ease(0.2, 0, this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Giving this widget the focus puts the cursor in the edit.
    setFocusProxy(edit_);

    edit_->setFrame(false);
    edit_->setFont(paint::font(13, QFont::Normal));
    edit_->setPlaceholderText(vuzavo::text(promptKey));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, paint::secondaryText());
    palette.setColor(QPalette::Highlight, paint::colour(Theme::violet, 0.6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    edit_->setPalette(palette);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    edit_->installEventFilter(this);

    clear_->hide();
    // Clearing changes the edit's text, so the handler below hides the button and tells the caller
    // as for typed text.
    connect(clear_, &QAbstractButton::clicked, edit_, &QLineEdit::clear);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& value) {
        // Has to come before layoutChildren, which reads the button's hidden state to decide how
        // much room the text gets.
        clear_->setVisible(!value.isEmpty());
        layoutChildren();
        emit textChanged(value);
    });
    connect(focus_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    layoutChildren();
}

QString SearchField::text() const { return edit_->text(); }

void SearchField::setText(const QString& text) {
    // Setting the same text again would move the cursor and drop the selection, which would
    // disturb a caller that writes back what textChanged gave it.
    if (text != edit_->text()) {
        edit_->setText(text);
    }
}

void SearchField::setPromptKey(const QString& key) {
    promptKey_ = key;
    edit_->setPlaceholderText(vuzavo::text(key));
}

// Asks for the button's own hidden flag, so the answer is right even while the window is not on
// screen.
bool SearchField::isClearVisible() const { return !clear_->isHidden(); }

QSize SearchField::sizeHint() const { return {220, fixedHeight}; }

QSize SearchField::minimumSizeHint() const {
    return {int(2 * padding + 2 * paint::symbolBox(iconPoints) + 2 * spacing + 40), fixedHeight};
}

void SearchField::layoutChildren() {
    const double box = paint::symbolBox(iconPoints);
    const int left = int(padding + box + spacing);
    int right = int(padding);
    if (!clear_->isHidden()) {
        // The clickable box is 6 larger than the symbol and moved 3 to the right, so the symbol
        // still ends at the padding. At width 220 with a box of 15, the button spans 190 to 211,
        // the symbol in it 193 to 208, and the edit 35 to 185.
        const int clearBox = int(box) + 6;
        clear_->setGeometry(width() - int(padding) - clearBox + 3, (fixedHeight - clearBox) / 2, clearBox, clearBox);
        right += int(box) + int(spacing);
    }
    edit_->setGeometry(left, 0, std::max(0, width() - left - right), fixedHeight);
}

void SearchField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        // The event is only observed: it goes on to the base filter, and the edit still handles
        // its focus change.
        focus_->setTarget(focused_ ? 1 : 0);
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double f = focus_->value();
    p.fillPath(paint::capsule(r), paint::white(0.06));
    // The two outlines cross-fade: at f = 0.5 the white one is at 0.05 and the spectrum one at
    // 0.4. At either end only one is drawn.
    if (f < 1) {
        paint::strokeInside(p, r, -1, paint::white(0.1 * (1 - f)), 1);
    }
    if (f > 0) {
        paint::strokeInside(p, r, -1, paint::gradient(Theme::spectrumLine(), r, 0.8 * f), 1);
    }
    const double box = paint::symbolBox(iconPoints);
    const QColor idle = paint::white(0.45);
    const QColor active = paint::colour(Theme::cyan);
    // Each channel, alpha included, moves in a straight line from idle to active as f goes from 0
    // to 1.
    const QColor icon = QColor::fromRgbF(idle.redF() + (active.redF() - idle.redF()) * float(f),
                                         idle.greenF() + (active.greenF() - idle.greenF()) * float(f),
                                         idle.blueF() + (active.blueF() - idle.blueF()) * float(f),
                                         idle.alphaF() + (active.alphaF() - idle.alphaF()) * float(f));
    drawSymbol(p, QRectF(padding, r.center().y() - box / 2, box, box), QStringLiteral("magnifyingglass"), icon,
               SymbolWeight::semibold);
}

} // namespace vuzavo
