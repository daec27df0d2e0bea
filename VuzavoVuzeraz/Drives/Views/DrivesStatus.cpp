/*
 * Paints one card whose content follows the model's stage: idle, a speed test, its result, or a
 * format. The owner calls refresh() when the model changes; it sets new targets for the rolling
 * rates and easing bars, drops the cached picture and asks for a repaint. paintEvent() then goes
 * through the cache to paintContent(), which picks one painter for the stage. contentHeight()
 * measures the same layout without painting, so a gap, font or line limit changed in a painter has
 * to change there too. Whatever alters the picture between refreshes must invalidate cache_ before
 * update().
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesStatus.h"

#include "VuzavoVuzeraz/Drives/DrivesFormat.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesBars.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

namespace vuzavo {

namespace {

using namespace drivespaint;

// The padding counts twice, once in the height calculation and once in the rectangle
// paintContent() hands to the stage painters, so both read it from here.
constexpr double padX = 18;
constexpr double padY = 14;
constexpr double radius = 18;

// Measures word-wrapped text in a box far taller than any wording needs, so only the width shapes
// the result. A maxLines of 0 means no limit; otherwise the height is cut to that many lines,
// while shorter text keeps its own height. The width is held at 1 or more because a narrow card
// can leave nothing, or less, for the words.
double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines = 0) {
    const QFontMetricsF metrics(font);
    double height = metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap, text).height();
    if (maxLines > 0) height = std::min(height, metrics.lineSpacing() * maxLines);
    return height;
}

QString classText(const DriveSpeedOutcome& outcome) { return DrivesFormat::speedClass(outcome); }

// One half of a speed test as the card shows it: whether it is running now, how full its bar is
// from 0 to 1, and its rate in bytes per second, if there is one to show.
struct Phase {
    bool active = false;
    double bar = 0;
    std::optional<double> value;
};

// Turns the run's single step into the state of both halves, so that text, bars and colours agree.
// Writing at fraction 0.4 gives a write bar of 0.4 and an untouched read half; once reading
// starts, the write bar stands at 1 with its average and the read half takes over the live
// fraction and rate. With no run, or while preparing, both stay empty.
std::pair<Phase, Phase> phases(const std::optional<DriveSpeedRun>& run) {
    Phase write;
    Phase read;
    if (!run) return {write, read};
    switch (run->step) {
    case DriveSpeedStep::preparing:
        break;
    case DriveSpeedStep::writing:
        write = {true, run->fraction, run->bytesPerSecond};
        break;
    case DriveSpeedStep::reading:
        write = {false, 1, run->writeAverage};
        read = {true, run->fraction, run->bytesPerSecond};
        break;
    case DriveSpeedStep::cleaningUp:
        write = {false, 1, run->writeAverage};
        // The read bar is full here but carries no rate, so its value shows as a dash while the
        // write average stays.
        read = {false, 1, std::nullopt};
        break;
    }
    return {write, read};
}

} // namespace

// The ticker and the three bars repaint the card by themselves between refreshes, so their
// callbacks drop the cached picture first. The closing refresh() runs while the widget is still
// hidden, which makes the bars jump to their starting values instead of easing there.
DrivesStatus::DrivesStatus(DrivesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), busy_(new FrameTicker(this, [this] {
          cache_.invalidate();
          update();
      })),
      writeRate_(new CountingText(this)), readRate_(new CountingText(this)),
      writeBar_(new Ease(0.25, 0, this, Ease::Curve::out)), readBar_(new Ease(0.25, 0, this, Ease::Curve::out)),
      formatBar_(new Ease(0.25, 0, this, Ease::Curve::out)) {
    // Mouse events pass through to whatever lies beneath the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    busy_->setRate(FrameRate::display);
    for (Ease* bar : {writeBar_, readBar_, formatBar_}) {
        connect(bar, &Ease::valueChanged, this, [this] {
            cache_.invalidate();
            update();
        });
    }
    refresh();
}

void DrivesStatus::refresh() {
    // Frames are needed only for the busy bar, which shows when a format reports no fraction. With
    // a known fraction the bar's own easing causes the repaints, and with reduced motion nothing
    // moves, so the ticker rests in both cases.
    busy_->setPaused(!(model_.stage() == DrivesStage::formatting && !model_.formatFraction() && !Motion::reduced()));
    setAccessibleName(lines().join(QLatin1Char(' ')));
    // Within a stage the rates roll and the bars ease; a new stage starts from its own values.
    const bool animate = model_.stage() == shownStage_ && isVisible() && !Motion::reduced();
    // This must come after the comparison above; stored earlier, the stage would always match and
    // a new stage would animate from the old one's values.
    shownStage_ = model_.stage();
    const auto [write, read] = phases(model_.run());
    auto rate = [](const Phase& phase) {
        return phase.value ? DrivesFormat::megabytes(*phase.value) + QStringLiteral(" MB/s") : QStringLiteral("\u2013");
    };
    writeRate_->setText(rate(write), animate);
    readRate_->setText(rate(read), animate);
    // Setting the target starts the easing; finishing at once makes the bar jump to it when
    // nothing should animate.
    auto ease = [animate](Ease* bar, double target) {
        bar->setTarget(target);
        if (!animate) bar->finish();
    };
    ease(writeBar_, write.bar);
    ease(readBar_, read.bar);
    // With no fraction the bar is held at 0, so the first fraction to arrive during a format eases
    // in from the left.
    ease(formatBar_, model_.formatFraction().value_or(0));
    cache_.invalidate();
    update();
}

// Reads the model instead of the easing bars, so the values do not depend on how far an animation
// has come.
std::pair<double, double> DrivesStatus::phaseBars() const {
    const auto [write, read] = phases(model_.run());
    return {write.bar, read.bar};
}

// What to do next: pick a size and start, unless the chosen drive cannot be measured at all.
QString DrivesStatus::idleHint() const {
    const DriveItem* drive = model_.selectedDrive();
    if (drive && !drive->isMounted) return text(QStringLiteral("drives.notMountedHint"));
    if (drive && !drive->isWritable) return text(QStringLiteral("drives.readOnlyHint"));
    return text(QStringLiteral("drives.readyHint"));
}

// Gives the words of the current stage in reading order; refresh() joins them with spaces into the
// accessible name. The wording is built apart from the painters, so a changed text has to be
// changed in both places.
QStringList DrivesStatus::lines() const {
    const DriveItem* drive = model_.selectedDrive();
    switch (model_.stage()) {
    case DrivesStage::idle:
        if (drive) {
            if (auto result = model_.remembered(*drive)) {
                return {paint::upper(text(QStringLiteral("drives.lastTest"))), classText(*result),
                        DrivesFormat::megabytes(result->write), DrivesFormat::megabytes(result->read)};
            }
        }
        return {idleHint()};
    case DrivesStage::speed: {
        const auto [write, read] = phases(model_.run());
        auto value = [](const Phase& phase) {
            return phase.value ? DrivesFormat::megabytes(*phase.value) + QStringLiteral(" MB/s") : QStringLiteral("\u2013");
        };
        return {paint::upper(text(QStringLiteral("drives.phaseWrite"))), value(write),
                paint::upper(text(QStringLiteral("drives.phaseRead"))), value(read)};
    }
    case DrivesStage::result:
        if (const auto& outcome = model_.outcome()) {
            return {paint::upper(text(QStringLiteral("drives.resultTitle"))), classText(*outcome),
                    (drive ? QString::fromStdString(drive->name) : QString()) + QStringLiteral(" \u00b7 ") +
                        bytes(outcome->size)};
        }
        return {};
    case DrivesStage::formatting: {
        const QString name = model_.formatDrive() ? QString::fromStdString(model_.formatDrive()->name) : QString();
        // The percentage is present only when the fraction is known, so this list has two or three
        // entries.
        QStringList out{text(QStringLiteral("drives.formatting"), {name})};
        if (model_.formatFraction()) out << percent(*model_.formatFraction());
        out << text(QStringLiteral("drives.keepConnected"));
        return out;
    }
    }
    return {};
}

// Height of the content without the vertical padding, for a given card width. Each case adds up
// the rows and gaps its painter uses, and takes the taller of words and symbol where they stand
// side by side.
double DrivesStatus::contentHeight(double width) const {
    const double inner = width - 2 * padX;
    switch (model_.stage()) {
    case DrivesStage::idle: {
        const DriveItem* drive = model_.selectedDrive();
        if (drive) {
            if (auto result = model_.remembered(*drive)) {
                // The two rate columns are allowed 70 each here, with a gap of 14 beside each and
                // 8 more before the words, whereas paintIdle() uses their measured widths. At a
                // card width of 470 the inner width is 434, which leaves 434 - 8 - 140 - 28 = 258
                // for the words.
                const double words = captionHeight() + 4 +
                                     wrappedHeight(classText(*result), paint::font(13, QFont::Medium),
                                                   inner - 8 - 2 * 70 - 28, 2);
                return std::max(words, 44.0);
            }
        }
        return std::max(wrappedHeight(idleHint(), paint::font(13, QFont::Medium),
                                      inner - paint::symbolBox(15) - 10),
                        paint::symbolBox(15));
    }
    case DrivesStage::speed:
        // A caption row, a gap of 7 and a bar 5 high, as paintPhases() lays them out.
        return captionHeight() + 7 + 5;
    case DrivesStage::result:
        if (!model_.outcome()) return 0;
        // The badge is 40 across, so the card never gets lower than that; the words lose its width
        // and the gap of 13 beside it.
        return std::max(40.0, captionHeight() + 4 +
                                  wrappedHeight(classText(*model_.outcome()), paint::font(15, QFont::Medium),
                                                inner - 40 - 13) +
                                  4 + paint::lineHeight(paint::font(10.5, QFont::Normal)));
    case DrivesStage::formatting:
        // Title, gap, bar, gap and note, the same steps by which paintFormatting() moves down.
        return paint::lineHeight(paint::font(13.5, QFont::DemiBold)) + 9 + 5 + 9 +
               paint::lineHeight(paint::font(11, QFont::Medium));
    }
    return 0;
}

// Rounds up so that a fraction of a unit is not cut off: content of 40.2 plus 28 of padding gives
// 69.
int DrivesStatus::heightForWidth(int width) const { return int(std::ceil(contentHeight(width) + 2 * padY)); }

void DrivesStatus::paintEvent(QPaintEvent*) {
    // A rolling rate changes its digits without a call to refresh(), so the cached picture would
    // show old ones.
    if (writeRate_->isRolling() || readRate_->isRolling()) cache_.invalidate();
    cache_.paint(*this, [this](QPainter& p) { paintContent(p); });
}

// Builds the card from back to front: dark fill, glass, border, then the stage's content. Outside
// idle the border takes the spectrum colours in place of faint white.
void DrivesStatus::paintContent(QPainter& p) {
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool idle = model_.stage() == DrivesStage::idle;
    p.fillPath(paint::roundedRect(card, radius), paint::colour(Theme::night, 0.55));
    cardGlass(p, card, radius, !idle);
    if (idle) {
        paint::strokeInside(p, card, radius, paint::white(0.1), 1);
    } else {
        paint::strokeInside(p, card, radius, spectrum(card, 0.7), 1);
    }
    const QRectF content = card.adjusted(padX, padY, -padX, -padY);
    switch (model_.stage()) {
    case DrivesStage::idle:
        paintIdle(p, content);
        break;
    case DrivesStage::speed:
        paintPhases(p, content);
        break;
    case DrivesStage::result:
        paintResult(p, content);
        break;
    case DrivesStage::formatting:
        paintFormatting(p, content);
        break;
    }
}

// Stacks symbol, number and unit, centred on centreY and flush with the right edge. The widest of
// the three sets the column's width, which is returned so that the caller can place the next
// column to its left.
double DrivesStatus::small(QPainter& p, double right, double centreY, const QString& symbolName, double value,
                           const QColor& tint) {
    const QFont numberFont = paint::font(19, QFont::Light, paint::Design::rounded);
    const QFont unitFont = paint::font(8.5, QFont::DemiBold, paint::Design::monospaced);
    const QString number = DrivesFormat::megabytes(value);
    const double width = std::max({paint::textWidth(number, numberFont), paint::textWidth(QStringLiteral("MB/s"), unitFont),
                                   paint::symbolBox(10)});
    const double height = paint::symbolBox(10) + 1 + paint::lineHeight(numberFont) + 1 + paint::lineHeight(unitFont);
    double y = centreY - height / 2;
    symbol(p, QPointF(right - paint::symbolBox(10) / 2, y + paint::symbolBox(10) / 2), 10, symbolName, tint);
    y += paint::symbolBox(10) + 1;
    line(p, QRectF(right - width, y, width, paint::lineHeight(numberFont)), number, numberFont, Qt::white,
         Qt::AlignRight);
    y += paint::lineHeight(numberFont) + 1;
    line(p, QRectF(right - width, y, width, paint::lineHeight(unitFont)), QStringLiteral("MB/s"), unitFont,
         paint::secondaryText(), Qt::AlignRight);
    return width;
}

void DrivesStatus::paintIdle(QPainter& p, const QRectF& c) {
    const DriveItem* drive = model_.selectedDrive();
    if (drive) {
        if (auto result = model_.remembered(*drive)) {
            double right = c.right();
            // The columns are placed from the right edge inwards, read first and then write, and
            // the words get what remains. With columns 40 wide and a right edge of 400, right goes
            // to 346 and then to 292, so words starting at 18 get 292 - 8 - 18 = 266.
            right -= small(p, right, c.center().y(), QStringLiteral("arrow.up.circle.fill"), result->read,
                           paint::colour(Theme::cyan)) +
                     14;
            right -= small(p, right, c.center().y(), QStringLiteral("arrow.down.circle.fill"), result->write,
                           paint::colour(Theme::magenta)) +
                     14;
            const double words = right - 8 - c.left();
            const QFont font = paint::font(13, QFont::Medium);
            // The limit of two lines matches the one in contentHeight(); without it a long text
            // could outgrow the height the card asked for.
            const double classHeight = wrappedHeight(classText(*result), font, words, 2);
            const double total = captionHeight() + 4 + classHeight;
            double y = c.center().y() - total / 2;
            caption(p, QPointF(c.left(), y), QStringLiteral("drives.lastTest"), paint::colour(Theme::cyan, 0.85), words);
            y += captionHeight() + 4;
            p.setFont(font);
            p.setPen(paint::white(0.9));
            paint::drawWrapped(p, QRectF(c.left(), y, words, classHeight), Qt::TextWordWrap | Qt::AlignLeft, classText(*result));
            return;
        }
    }
    // Reached with no drive selected or no remembered result for it: the hint stands beside a
    // symbol, both centred on the same line.
    const double box = paint::symbolBox(15);
    symbol(p, QPointF(c.left() + box / 2, c.center().y()), 15, QStringLiteral("speedometer"),
           spectrum(QRectF(c.left(), c.center().y() - box / 2, box, box)));
    const QFont font = paint::font(13, QFont::Medium);
    const double words = c.width() - box - 10;
    const double height = wrappedHeight(idleHint(), font, words);
    p.setFont(font);
    p.setPen(paint::white(0.75));
    paint::drawWrapped(p, QRectF(c.left() + box + 10, c.center().y() - height / 2, words, height),
                       Qt::TextWordWrap | Qt::AlignLeft, idleHint());
}

void DrivesStatus::paintPhases(QPainter& p, const QRectF& c) {
    const auto [write, read] = phases(model_.run());
    const double chevron = paint::symbolBox(10);
    // Both halves get equal width after the chevron and a gap of 14 on each side of it: 433 wide
    // with a chevron of 13 gives (433 - 28 - 13) / 2 = 196.
    const double phaseWidth = (c.width() - 2 * 14 - chevron) / 2;
    // Draws one half. The colours follow the model's state in ph, while the bar's length and the
    // digits come from the animated values, so a colour switches at once and the bar catches up.
    auto phase = [&](double left, const Phase& ph, const CountingText& rate, double bar, const RGB& rgb,
                     const char* symbolName, const char* key) {
        const QColor tint = paint::colour(rgb);
        // An active phase is lit even at fraction 0, and a finished one stays lit because its bar
        // stands at 1.
        const bool lit = ph.active || ph.bar > 0;
        const double y = c.top();
        const double box = paint::symbolBox(11);
        symbol(p, QPointF(left + box / 2, y + captionHeight() / 2), 11, QString::fromLatin1(symbolName),
               paint::colour(rgb, lit ? 1 : 0.4));
        const QColor captionTint =
            ph.active ? paint::tintedText(rgb) : (ph.bar > 0 ? paint::white(0.7) : paint::secondaryText());
        const QFont valueFont = paint::font(11.5, QFont::DemiBold, paint::Design::monospaced);
        // The rate is measured first and the caption gets the rest, but at least 10, so a long
        // rate squeezes the caption and not the other way round.
        const double valueWidth = paint::textWidth(rate.text(), valueFont);
        caption(p, QPointF(left + box + 6, y), QString::fromLatin1(key), captionTint,
                std::max(phaseWidth - box - 6 - 4 - valueWidth, 10.0));
        countingLine(p, QRectF(left + phaseWidth - valueWidth - 1, y, valueWidth + 1, captionHeight()), rate, valueFont,
                     ph.value ? paint::white(0.9) : paint::secondaryText(), {}, 0, Qt::AlignRight);
        DrivesBar{bar, tint, 5, std::nullopt}.paint(p, QRectF(left, y + captionHeight() + 7, phaseWidth, 5));
    };
    phase(c.left(), write, *writeRate_, writeBar_->value(), Theme::magenta, "arrow.down.circle.fill",
          "drives.phaseWrite");
    symbol(p, QPointF(c.left() + phaseWidth + 14 + chevron / 2, c.center().y()), 10, QStringLiteral("chevron.right"),
           paint::secondaryText());
    phase(c.right() - phaseWidth, read, *readRate_, readBar_->value(), Theme::cyan, "arrow.up.circle.fill",
          "drives.phaseRead");
}

void DrivesStatus::paintResult(QPainter& p, const QRectF& c) {
    const auto& outcome = model_.outcome();
    if (!outcome) return;
    const QRectF badge(c.left(), c.center().y() - 20, 40, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(spectrum(badge), 1.5));
    // Inset by half the pen's width of 1.5, so the ring's outer edge stays inside the badge.
    p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    symbol(p, badge.center(), 16, QStringLiteral("checkmark"), spectrum(badge), paint::colour(Theme::cyan, 0.8), 8);
    const double left = badge.right() + 13;
    const double words = c.right() - left;
    const QFont classFont = paint::font(15, QFont::Medium, paint::Design::rounded);
    const QFont detailFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
    // No line limit here: the class text may wrap freely, and contentHeight() allows for that.
    const double classHeight = wrappedHeight(classText(*outcome), classFont, words);
    const double total = captionHeight() + 4 + classHeight + 4 + paint::lineHeight(detailFont);
    double y = c.center().y() - total / 2;
    caption(p, QPointF(left, y), QStringLiteral("drives.resultTitle"), paint::colour(Theme::cyan, 0.85), words);
    y += captionHeight() + 4;
    p.setFont(classFont);
    p.setPen(Qt::white);
    paint::drawWrapped(p, QRectF(left, y, words, classHeight), Qt::TextWordWrap | Qt::AlignLeft, classText(*outcome));
    y += classHeight + 4;
    const DriveItem* drive = model_.selectedDrive();
    const QString detail = (drive ? QString::fromStdString(drive->name) : QString()) + QStringLiteral(" \u00b7 ") +
                           bytes(outcome->size);
    // A long drive name loses its middle, so the start of the name and the test size at the end
    // stay readable.
    line(p, QRectF(left, y, words, paint::lineHeight(detailFont)), detail, detailFont, paint::secondaryText(),
         Qt::AlignLeft, 1, Qt::ElideMiddle);
}

void DrivesStatus::paintFormatting(QPainter& p, const QRectF& c) {
    const QColor amber = paint::colour(Theme::amber);
    const QFont titleFont = paint::font(13.5, QFont::DemiBold);
    const double titleHeight = paint::lineHeight(titleFont);
    double y = c.top();
    const double box = paint::symbolBox(13);
    symbol(p, QPointF(c.left() + box / 2, y + titleHeight / 2), 13, QStringLiteral("laser.burst"), amber);
    // The name comes from the drive being formatted, not from the selection, and is empty when the
    // model holds none.
    const QString name = model_.formatDrive() ? QString::fromStdString(model_.formatDrive()->name) : QString();
    line(p, QRectF(c.left() + box + 8, y, c.width() - box - 8, titleHeight),
         text(QStringLiteral("drives.formatting"), {name}), titleFont, paint::white(0.95), Qt::AlignLeft, 1,
         Qt::ElideMiddle);
    y += titleHeight + 9;
    const QRectF bar(c.left(), y, c.width(), 5);
    if (model_.formatFraction()) {
        DrivesBar{formatBar_->value(), amber, 5, std::nullopt}.paint(p, bar);
    } else {
        // The busy bar's position is worked out from the current time in seconds, so no animation
        // state is kept; each repaint asked for by busy_ takes a new time.
        const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0 - 978307200.0;
        DrivesBusyBar{amber, 5}.paint(p, bar, DrivesBusyBar::phase(now, Motion::reduced()));
    }
    y += 5 + 9;
    const QFont noteFont = paint::font(11, QFont::Medium);
    line(p, QRectF(c.left(), y, c.width(), paint::lineHeight(noteFont)), text(QStringLiteral("drives.keepConnected")),
         noteFont, paint::secondaryText(), Qt::AlignLeft, 0.7);
}

} // namespace vuzavo
