#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QCollator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace pp = ProtectionPaint;
using Level = ProtectionText::Level;

namespace {

constexpr double maxListHeight = 290;

double naturalHeight(const ProtectionPending& pending) {
    double lines = 0;
    for (const ProtectionPlanGroup& group : pending.groups) lines += double(group.lines.size());
    return lines * 24 + double(pending.groups.size()) * 39;
}

// The plan's rows, painted at their natural height inside the sheet's scroll area.
class PlanRows : public QWidget {
public:
    PlanRows(ProtectionModel& model, const ProtectionPending& pending) : model_(model), pending_(pending) {
        setFixedHeight(int(naturalHeight(pending)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double y = 0;
        double width = this->width();
        for (const ProtectionPlanGroup& group : pending_.groups) {
            QRectF heading(0, y, width, 38);
            painter.fillRect(heading, paint::white(0.035));
            QRectF icon(14, heading.center().y() - 12, 24, 24);
            if (group.browser) {
                pp::browserIcon(painter, model_, *group.browser, icon);
            } else {
                QBrush brush = group.level ? QBrush(pp::levelColour(*group.level))
                                           : QBrush(paint::gradient(Theme::spectrumDiagonal(), icon));
                drawSymbol(painter, icon.adjusted(5, 5, -5, -5), QString::fromStdString(group.symbol), brush,
                           SymbolWeight::semibold);
            }
            double right = width - 14;
            if (group.level) {
                QString title = ProtectionText::title(*group.level);
                QString symbol = pp::levelSymbol(*group.level);
                double w = Badge::widthFor(title, symbol);
                Badge::paint(painter, QRectF(right - w, heading.center().y() - 8, w, Badge::fixedHeight), title,
                             pp::levelColour(*group.level), symbol);
                right -= w + 8;
            } else {
                QString size = pp::bytes(group.bytes);
                QFont font = paint::font(12.5, QFont::Medium, paint::Design::monospaced);
                double w = paint::textWidth(size, font);
                pp::text(painter, QRectF(right - w, heading.top(), w, heading.height()), size, font,
                         paint::white(0.92));
                right -= w + 8;
            }
            double x = 48;
            QFont titleFont = paint::font(13, QFont::DemiBold);
            double titleWidth = std::min(paint::textWidth(group.title, titleFont), right - x);
            pp::text(painter, QRectF(x, heading.top(), titleWidth, heading.height()), group.title, titleFont,
                     paint::white(0.95), Qt::AlignLeft, 1, Qt::ElideMiddle);
            x += titleWidth + 10;
            if (group.subtitle && right - x > 20) {
                pp::text(painter, QRectF(x, heading.top(), right - x, heading.height()), *group.subtitle,
                         paint::font(11, QFont::Medium), paint::white(0.5));
            }
            y += 38;
            for (const ProtectionPlanLine& line : group.lines) {
                QRectF row(30, y, width - 44, 24);
                QRectF glyph(row.left() + 3, row.center().y() - 5, 10, 10);
                drawSymbol(painter, glyph, QString::fromStdString(line.symbol),
                           paint::gradient(Theme::spectrumDiagonal(), glyph), SymbolWeight::semibold);
                double end = row.right();
                if (line.bytes) {
                    QString amount = *line.bytes >= 1 ? pp::bytes(*line.bytes) : QStringLiteral("\u2013");
                    QFont font = paint::font(10, QFont::Normal, paint::Design::monospaced);
                    double w = std::max(58.0, paint::textWidth(amount, font));
                    pp::text(painter, QRectF(end - w, row.top(), w, row.height()), amount, font, paint::white(0.5),
                             Qt::AlignRight);
                    end -= w + 8;
                }
                if (line.detail) {
                    QFont font = paint::font(10, QFont::Normal);
                    double w = paint::textWidth(*line.detail, font);
                    pp::text(painter, QRectF(end - w, row.top(), w, row.height()), *line.detail, font,
                             paint::white(0.45));
                    end -= w + 8;
                }
                QFont font = line.isPath ? paint::font(10, QFont::Normal, paint::Design::monospaced)
                                         : paint::font(11, QFont::Medium);
                pp::text(painter,
                         QRectF(row.left() + 24, row.top(), std::max(0.0, end - 6 - row.left() - 24), row.height()),
                         line.text, font, paint::white(line.isPath ? 0.72 : 0.85), Qt::AlignLeft, 1, Qt::ElideMiddle);
                y += 24;
            }
            painter.fillRect(QRectF(0, y, width, 1), paint::white(0.08));
            y += 1;
        }
    }

private:
    ProtectionModel& model_;
    const ProtectionPending& pending_;
};

// The card around the plan list and total, with the overflow hint over the list's bottom.
class PlanCard : public QWidget {
public:
    PlanCard(bool overflow, double listHeight) : overflow_(overflow), listHeight_(listHeight) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(paint::white(0.045));
        painter.drawPath(paint::roundedRect(box, 14));
        paint::strokeInside(painter, box, 14, paint::white(0.09), 1);
    }

private:
    bool overflow_;
    double listHeight_;
};

// The chevron hint over the bottom of an overflowing list; clicks go through.
class OverflowHint : public QWidget {
public:
    explicit OverflowHint(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor::fromRgbF(0.07f, 0.065f, 0.14f, 0));
        fade.setColorAt(1, QColor::fromRgbF(0.07f, 0.065f, 0.14f, 1));
        painter.fillRect(rect(), fade);
        drawSymbol(painter, QRectF(width() / 2.0 - 8, height() - 12, 16, 11), QStringLiteral("chevron.compact.down"),
                   paint::white(0.55), SymbolWeight::bold);
    }
};

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    return holder;
}

// A label drawn with ProtectionPaint::text.
class TextLine : public QWidget {
public:
    TextLine(QString value, QFont font, QColor colour, double minScale, int height)
        : value_(std::move(value)), font_(std::move(font)), colour_(std::move(colour)), minScale_(minScale) {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        pp::text(painter, QRectF(rect()), value_, font_, colour_, Qt::AlignHCenter, minScale_);
    }

private:
    QString value_;
    QFont font_;
    QColor colour_;
    double minScale_;
};

// The magenta box of kept or failed titles.
class KeptBox : public QWidget {
public:
    KeptBox(QString title, QString symbol, std::vector<QString> titles)
        : title_(std::move(title)), symbol_(std::move(symbol)), titles_(std::move(titles)) {
        double listHeight = std::min(double(titles_.size()) * 29, 120.0);
        auto* list = new QWidget;
        list->setFixedHeight(int(titles_.size()) * 29);
        list->installEventFilter(this);
        list_ = list;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(13, 30, 13, 0);
        layout->addWidget(plainScrollArea(list, listHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(paint::colour(Theme::magenta, 0.07));
        painter.drawPath(paint::roundedRect(box, 14));
        paint::strokeInside(painter, box, 14, paint::colour(Theme::magenta, 0.45), 1);
        drawSymbol(painter, QRectF(13, 10, 10, 10), symbol_, paint::colour(Theme::magenta), SymbolWeight::bold);
        QFont caption = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        pp::text(painter, QRectF(30, 0, box.width() - 43, 30), paint::upper(text(title_)), caption,
                 paint::colour(Theme::magenta, 0.9));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::Paint) {
            QPainter painter(list_);
            double y = 0;
            for (const QString& title : titles_) {
                painter.fillRect(QRectF(0, y, list_->width(), 1), paint::white(0.06));
                pp::text(painter, QRectF(0, y + 1, list_->width(), 28), title, paint::font(11, QFont::Medium),
                         paint::white(0.85), Qt::AlignLeft, 1, Qt::ElideMiddle);
                y += 29;
            }
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QString title_;
    QString symbol_;
    std::vector<QString> titles_;
    QWidget* list_;
};

QWidget* padded(QWidget* widget, int top) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, top, 0, 0);
    layout->addWidget(widget);
    return holder;
}

} // namespace

// MARK: Confirmation

double ProtectionConfirmSheet::listHeight(const ProtectionPending& pending) {
    return std::min(naturalHeight(pending), maxListHeight);
}
bool ProtectionConfirmSheet::overflows(const ProtectionPending& pending) {
    return naturalHeight(pending) > maxListHeight;
}

ProtectionConfirmSheet::ProtectionConfirmSheet(QWidget* host, ProtectionModel& model, ProtectionPending pending)
    : ModuleSheet(host, 540), model_(model), pending_(std::move(pending)) {
    bool privacy = pending_.job == ProtectionJob::privacy;
    setOnDismiss([this] { model_.cancel(); });
    addContent(new SheetHeader(privacy ? QStringLiteral("tornado") : QStringLiteral("shield.lefthalf.filled"),
                               privacy ? QStringLiteral("protection.confirmPrivacy")
                                       : QStringLiteral("protection.confirmRemove"),
                               QStringLiteral("confirm.message")),
               {});
    double height = listHeight(pending_);
    auto* card = new PlanCard(overflows(pending_), height);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    auto* scroll = plainScrollArea(new PlanRows(model_, pending_), height);
    cardLayout->addWidget(scroll);
    if (overflows(pending_)) {
        auto* hint = new OverflowHint(scroll);
        hint->setFixedHeight(22);
        hint->resize(540 - 52, 22);
        hint->move(0, int(height) - 22);
        hint->raise();
    }
    if (privacy) {
        auto* total = new TextLine(pp::bytes(pending_.plan.estimatedBytes()),
                                   paint::font(20, QFont::Light, paint::Design::rounded), Qt::white, 1, 46);
        auto* caption = new Caption(QStringLiteral("confirm.total"), paint::colour(Theme::cyan, 0.9));
        QWidget* totalRow = row({caption, total}, 8);
        totalRow->layout()->setContentsMargins(14, 0, 14, 0);
        totalRow->setFixedHeight(46);
        cardLayout->addWidget(totalRow);
    }
    addContent(padded(card, 18), {});
    if (pending_.hasPermanent) {
        // Names only what is selected: the browser entries, the thumbnail cache, or both.
        QString note = pending_.hasRows && pending_.hasThumbnailReset ? QStringLiteral("protection.permanentNote")
                       : pending_.hasRows                             ? QStringLiteral("protection.permanentRows")
                                                                      : QStringLiteral("protection.permanentThumbnails");
        addContent(padded(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), text(note)), 12), {});
    }
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* confirm = new GlowButton(privacy ? QStringLiteral("button.clean") : QStringLiteral("apps.removeSelected"),
                                   privacy ? QStringLiteral("tornado") : QStringLiteral("shield.lefthalf.filled"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { model_.cancel(); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { model_.confirm(); });
    addContent(padded(row({cancel, confirm}, 12), 20), {});
    if (pending_.hasTrash) addContent(padded(new TrashNotice, 14), {});
    setDefaultButton(confirm);
    setCancelButton(cancel);
}

// MARK: Result

std::vector<QString> ProtectionResultSheet::sortedTitles(std::vector<QString> titles) {
    std::stable_sort(titles.begin(), titles.end(),
                     [](const QString& a, const QString& b) { return ProtectionText::compare(a, b) < 0; });
    return titles;
}

QString ProtectionResultSheet::detailText() const {
    QString detail = countText(QStringLiteral("protection.resultCleaned"), result_.done);
    if (result_.records >= 1)
        detail += QStringLiteral(" \u00B7 ") + countText(QStringLiteral("protection.entries"), result_.records);
    return detail;
}

QString ProtectionResultSheet::refusedText() const {
    QStringList names;
    for (const QString& name : result_.refused) names << name;
    return text(QStringLiteral("protection.refusedOpen"), {QLocale().createSeparatedList(names)});
}

ProtectionResultSheet::ProtectionResultSheet(QWidget* host, ProtectionModel& model, ProtectionResult result)
    : ModuleSheet(host, 500), model_(model), result_(std::move(result)) {
    // A run that did nothing it was asked to shows no check mark: it says what failed first.
    const bool nothingDone = result_.done == 0 && result_.groups > 0;
    if (!result_.firstFailure.isEmpty() || nothingDone) {
        QString reason = result_.firstFailure.isEmpty() ? text(QStringLiteral("protection.failureNotDone"))
                                                        : result_.firstFailure;
        addContent(padded(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"),
                                         text(QStringLiteral("protection.resultFailed"),
                                              {QString::number(result_.groups - result_.done),
                                               QString::number(result_.groups), reason})),
                          12),
                   {});
    }
    if (nothingDone) {
        // No line of what was freed or removed: nothing was.
    } else if (result_.job == ProtectionJob::malware) {
        addContent(new FreedLine(QStringLiteral("protection.resultRemoved"),
                                 countText(QStringLiteral("items.count"), result_.done)),
                   {});
    } else {
        addContent(new FreedLine(QStringLiteral("summary.title"), pp::bytes(result_.freed)), {});
        addContent(padded(new TextLine(detailText(), paint::font(11.5, QFont::Normal, paint::Design::monospaced),
                                       paint::colour(Theme::cyan, 0.9), 0.7, 18),
                          10),
                   {});
    }
    if (!result_.refused.empty()) addContent(padded(new WarningRow(QStringLiteral("power"), refusedText()), 12), {});
    if (!result_.needsAdmin.empty()) {
        addContent(padded(new KeptBox(QStringLiteral("apps.resultAdmin"), QStringLiteral("lock.fill"),
                                      sortedTitles(result_.needsAdmin)),
                          12),
                   {});
    }
    if (!result_.failed.empty()) {
        addContent(padded(new KeptBox(QStringLiteral("result.title"), QStringLiteral("exclamationmark.triangle.fill"),
                                      sortedTitles(result_.failed)),
                          12),
                   {});
    }
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    connect(done, &QAbstractButton::clicked, this, [this] { model_.dismissResult(); });
    addContent(padded(done, 20), {});
    if (showsTrashNotice()) addContent(padded(new TrashNotice, 14), {});
    setDefaultButton(done);
}

// MARK: Working stage

ProtectionWorkingStage::ProtectionWorkingStage(QWidget* host, ProtectionJob job)
    : QWidget(host), job_(job), swirl_(new DaziruView(ScanPhase::cleaning, this)) {
    swirl_->setFixedSize(340, 340);
    auto* caption = new Caption(captionKey(), paint::colour(Theme::cyan, 0.85), this);
    caption->setObjectName(QStringLiteral("caption"));
    host->installEventFilter(this);
    place();
}

QString ProtectionWorkingStage::captionKey() const {
    return job_ == ProtectionJob::malware ? QStringLiteral("protection.removing") : QStringLiteral("button.cleaning");
}

void ProtectionWorkingStage::place() {
    if (QWidget* host = parentWidget()) setGeometry(host->rect());
    swirl_->move((width() - 340) / 2, (height() - 340 - 14 - 14) / 2);
    if (auto* caption = findChild<QWidget*>(QStringLiteral("caption"))) {
        caption->adjustSize();
        caption->move((width() - caption->width()) / 2, swirl_->y() + 340 + 14);
    }
}

bool ProtectionWorkingStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ProtectionWorkingStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.72 * 255)));
}

} // namespace vuzavo
