/*
 * Shows one state of the model's Trash action as a tinted strip. refresh() reads that action and
 * from it alone picks the symbol, tint, text and visible child widgets, while the buttons only
 * pass a cancel or a confirm to the model. The code subscribes to no signal of the model, so
 * refresh() has to be called again after each change of the action. The private widgets above the
 * panel paint themselves, and the message row takes more height as its text wraps.
 */
#include "VuzavoVuzeraz/Monitor/Views/TrashPanel.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/PanelButton.h"
#include "VuzavoVuzeraz/Monitor/Views/RoundButton.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vuzavo {

namespace {

// Shared by the fill and the border, so that their corners coincide.
constexpr double radius = 14;

QFont messageFont() { return paint::font(11.5, QFont::Medium); }

// The message: a tinted symbol and a text that wraps.
class MessageRow : public QWidget {
public:
    MessageRow() {
        // Lets clicks and hovering over the text reach the panel beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // A new text may wrap to another number of lines, so the layout is told to ask for the height
    // again before the repaint.
    void set(const QString& symbol, const RGB& tint, const QString& text) {
        symbol_ = symbol;
        tint_ = tint;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // The text gets the width beside the symbol and an 8 px gap, but at least 20, so a very
        // narrow row cannot ask for a zero or negative wrap width. These numbers must match
        // paintEvent, or the measured and the drawn lines break differently.
        const double textW = std::max(20.0, w - paint::symbolBox(12) - 8);
        const QRectF bounds = QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, textW, 1e4), Qt::TextWordWrap, text_);
        // The 16 is the 8 px that paintEvent leaves above and below the text. Rounding up keeps
        // the last line whole: a text 30.2 high, taller than the symbol, gives 47.
        return static_cast<int>(std::ceil(std::max(bounds.height(), paint::symbolBox(12)) + 16));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double box = paint::symbolBox(12);
        drawSymbol(p, QRectF(0, (height() - box) / 2, box, box), symbol_, paint::colour(tint_), SymbolWeight::bold);
        p.setFont(messageFont());
        p.setPen(paint::white(0.92));
        const double x = box + 8;
        p.drawText(QRectF(x, 8, width() - x, height() - 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    }

private:
    QString symbol_;
    RGB tint_;
    QString text_;
};

class DeleteButton : public PanelButton {
public:
    DeleteButton() {
        // Inside a button the inherited text() hides the namespace's function of that name, hence
        // the qualified calls.
        setText(vuzavo::text(QStringLiteral("monitor.trashDelete")));
        setAccessibleName(vuzavo::text(QStringLiteral("monitor.trashDelete")));
        setFixedHeight(28);
        // The label must be set by now, since the width is measured from it with 14 px on each
        // side: a label 60.3 wide gives 89.
        setFixedWidth(static_cast<int>(std::ceil(paint::textWidth(QAbstractButton::text(), font12()) + 28)));
    }
    // Used for both measuring and painting, so the fixed width fits the label as drawn.
    static QFont font12() { return paint::font(12, QFont::Bold, paint::Design::rounded); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(paint::colour(Theme::magenta, 0.85));
        p.drawPath(paint::capsule(QRectF(rect())));
        p.setFont(font12());
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()), Qt::AlignCenter, QAbstractButton::text());
        if (hasFocus()) paint::focusRing(p, QRectF(rect()), -1);
    }
};

QString bytes(std::int64_t count) { return ByteFormat::string(count, ByteStyle::file); }

} // namespace

// The children are made without a parent; the layouts hand them to the panel, or to buttons_ for
// the two buttons in its row, and that parent then owns them.
TrashPanel::TrashPanel(MonitorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), messageRow_(new MessageRow), spinner_(new Spinner(paint::colour(Theme::magenta),
                                                                                           Spinner::smallSize)),
      close_(new RoundButton(22, QStringLiteral("xmark"), 9.5, 0.7, QStringLiteral("confirm.cancel"))), cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 28)),
      delete_(new DeleteButton), buttons_(new QWidget) {
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 11, 0);
    row->setSpacing(9);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(messageRow_);
    // Cancel and delete live in their own widget, so hiding buttons_ removes both together with
    // the row's bottom margin.
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 9);
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    buttonRow->addWidget(cancel_);
    buttonRow->addWidget(delete_);
    column->addWidget(buttons_);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(close_, 0, Qt::AlignVCenter);

    // The cross and the cancel button end the flow through the same model call.
    auto cancel = [this] { model_.cancelEmptyTrash(); };
    connect(close_, &QAbstractButton::clicked, this, cancel);
    connect(cancel_, &QAbstractButton::clicked, this, cancel);
    connect(delete_, &QAbstractButton::clicked, this, [this] { model_.confirmEmptyTrash(); });
    // Shows the state the model is already in; it must come last, since it uses the widgets and
    // the layout set up above.
    refresh();
}

// Asks the model directly, whereas message() and symbol() return what the last refresh() stored,
// so the two can differ until the next one.
bool TrashPanel::isWorking() const { return model_.trash().kind == TrashAction::Kind::working; }

// Idle and working leave symbol and message empty. Every visibility is set on each call, so
// nothing lingers from the state before.
void TrashPanel::refresh() {
    const TrashAction& trash = model_.trash();
    QString symbol, message;
    RGB tint = Theme::magenta;
    bool confirming = false;
    switch (trash.kind) {
    case TrashAction::Kind::idle:
    case TrashAction::Kind::working:
        break;
    case TrashAction::Kind::confirming:
        // Tested before the count, so a Trash that cannot be read is not reported as empty.
        if (!trash.contents.readable) {
            symbol = QStringLiteral("lock.shield.fill");
            message = vuzavo::text(QStringLiteral("fda.message"));
        } else if (trash.contents.count <= 0) {
            symbol = QStringLiteral("trash");
            message = vuzavo::text(QStringLiteral("monitor.trashEmpty"));
        } else {
            // The one case that offers the delete button: a readable Trash with at least one
            // entry.
            confirming = true;
            symbol = QStringLiteral("flame.fill");
            message = vuzavo::text(QStringLiteral("monitor.trashConfirm"),
                           {countText(QStringLiteral("items.count"), trash.contents.count), bytes(trash.contents.bytes)});
        }
        break;
    case TrashAction::Kind::finished:
        // A single failed entry is enough to replace the freed size with the number of failures.
        if (trash.failed < 1) {
            symbol = QStringLiteral("checkmark.circle.fill");
            tint = Theme::cyan;
            message = vuzavo::text(QStringLiteral("monitor.trashDone"), {bytes(trash.freed)});
        } else {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            message = countText(QStringLiteral("result.failed"), trash.failed);
        }
        break;
    }
    const bool working = trash.kind == TrashAction::Kind::working;
    symbol_ = symbol;
    message_ = message;
    // The cast holds because the constructor puts a MessageRow here; the header cannot name that
    // type, which is local to this file.
    static_cast<MessageRow*>(messageRow_)->set(symbol, tint, message);
    messageRow_->setVisible(!working);
    spinner_->setVisible(working);
    buttons_->setVisible(confirming);
    // The cross appears for an unreadable or empty Trash and for a result. While confirming, the
    // cancel button takes its place, and working offers no way to stop.
    close_->setVisible(!working && !confirming && trash.kind != TrashAction::Kind::idle);
    // The message is empty while working, so a screen reader gets the name of the action instead.
    setAccessibleName(working ? vuzavo::text(QStringLiteral("monitor.actionTrash")) : message);
}

void TrashPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(paint::colour(Theme::magenta, 0.1));
    p.drawPath(paint::roundedRect(r, radius));
    paint::strokeInside(p, r, radius, paint::colour(Theme::magenta, 0.55), 1);
}

} // namespace vuzavo
