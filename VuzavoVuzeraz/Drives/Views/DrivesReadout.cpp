/*
 * Shows one block of content centred in the widget, chosen by the model's stage: the selected
 * drive, the running speed, the two results or the erase progress. refresh() carries the model's
 * values into the rolling texts, sets the spinner, the pulse and the accessible name, and drops
 * the kept picture. paintEvent() then copies that picture or has paintContent() make it again.
 * Nothing here connects to the model, so refresh() has to be called after it changes.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesReadout.h"

#include "VuzavoVuzeraz/Drives/DrivesFormat.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

using namespace drivespaint;

// The strings point to literals, so a look can be copied freely and owns nothing.
struct SpeedLook {
    RGB tint;
    const char* arrow;
    const char* key;
};

// A missing run looks like the preparing step, so the speed stage has a caption before its run
// exists.
SpeedLook speedLook(const std::optional<DriveSpeedRun>& run) {
    if (!run) return {Theme::violet, "arrow.down.circle.fill", "drives.phasePreparing"};
    switch (run->step) {
    case DriveSpeedStep::preparing:
        return {Theme::violet, "arrow.down.circle.fill", "drives.phasePreparing"};
    case DriveSpeedStep::writing:
        return {Theme::magenta, "arrow.down.circle.fill", "drives.phaseWrite"};
    case DriveSpeedStep::reading:
        return {Theme::cyan, "arrow.up.circle.fill", "drives.phaseRead"};
    case DriveSpeedStep::cleaningUp:
        return {Theme::violet, "arrow.down.circle.fill", "drives.phaseCleanup"};
    }
    return {Theme::violet, "arrow.down.circle.fill", "drives.phasePreparing"};
}

// Takes the colour by value, so the caller's tint keeps its own alpha.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// The pulse callback must invalidate as well as update: an update alone would copy the old picture
// and the eraser would stand still.
DrivesReadout::DrivesReadout(DrivesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new Spinner(paint::colour(Theme::cyan), Spinner::smallSize, this)),
      pulse_(new FrameTicker(this, [this] {
          cache_.invalidate();
          update();
      })),
      speed_(new CountingText(this)), write_(new CountingText(this)), read_(new CountingText(this)),
      percent_(new CountingText(this)) {
    // Clicks pass through to what lies beneath, since the readout has nothing to press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pulse_->setRate(FrameRate::idle);
    // Comes last because it uses the spinner, the ticker and all four counting texts; it also
    // pauses the ticker unless an erase is already pulsing.
    refresh();
}

void DrivesReadout::resizeEvent(QResizeEvent*) {
    cache_.invalidate();
    spinner_->move(width() / 2 - spinner_->width() / 2, height() / 2 - spinner_->height() / 2);
}

// Takes over the model's current state and can be called repeatedly.
void DrivesReadout::refresh() {
    const bool idle = model_.stage() == DrivesStage::idle;
    // Waiting shows only in the idle stage with no drive selected, so reloading the list behind a
    // selected drive brings up no spinner. Once loading is over, the same test turned round shows
    // the "none" text in lines() and paintIdle().
    spinner_->setVisible(idle && !model_.selectedDrive() && (model_.isLoading() || !model_.hasLoaded()));
    // The ticker serves only the eraser's pulse: it runs while an erase reports no fraction and
    // motion is allowed, and stops when a percentage appears.
    pulse_->setPaused(!(model_.stage() == DrivesStage::formatting && !model_.formatFraction() && !Motion::reduced()));
    // Built from the model's final values, so the name does not pass through the digits of a roll.
    setAccessibleName(lines().join(QLatin1Char(' ')));
    // Numbers roll within a stage; a new stage shows its own at once.
    const bool animate = model_.stage() == shownStage_ && !Motion::reduced();
    // Must follow the comparison above. Stored earlier, a new stage would pass for the old one and
    // its number would roll from a value of the previous stage.
    shownStage_ = model_.stage();
    const auto& run = model_.run();
    // Without a run the text goes to zero, so a later test does not start from the last speed.
    speed_->setText(DrivesFormat::megabytes(run ? run->bytesPerSecond : 0), animate);
    // Without an outcome both texts keep their last values; that does not show, because
    // paintResult() leaves early in that case.
    if (const auto& outcome = model_.outcome()) {
        write_->setText(DrivesFormat::megabytes(outcome->write), animate);
        read_->setText(DrivesFormat::megabytes(outcome->read), animate);
    }
    if (const auto& fraction = model_.formatFraction()) percent_->setText(percent(*fraction), animate);
    cache_.invalidate();
    update();
}

// Checks all four texts whatever the stage, so a roll in a number not on show also counts.
bool DrivesReadout::rolling() const {
    return speed_->isRolling() || write_->isRolling() || read_->isRolling() || percent_->isRolling();
}

namespace {

// A drive without a mounted volume, or a read-only one, cannot be measured at any size.
QString readyKey(const DriveItem& drive) {
    return drive.isMounted && drive.isWritable ? QStringLiteral("drives.ready") : QStringLiteral("drives.notReady");
}

} // namespace

// Gives the words on show in reading order, for the accessible name. Its cases and conditions
// mirror the paint functions below, so a change to what is painted belongs here too. An erase
// without a fraction gives an empty list, as only a symbol is on show.
QStringList DrivesReadout::lines() const {
    switch (model_.stage()) {
    case DrivesStage::idle:
        if (const DriveItem* drive = model_.selectedDrive()) {
            return {QString::fromStdString(drive->name), paint::upper(text(readyKey(*drive)))};
        }
        if (!model_.isLoading() && model_.hasLoaded()) return {text(QStringLiteral("drives.none"))};
        return {};
    case DrivesStage::speed: {
        const auto& run = model_.run();
        return {paint::upper(text(QString::fromLatin1(speedLook(run).key))),
                DrivesFormat::megabytes(run ? run->bytesPerSecond : 0), QStringLiteral("MB/s")};
    }
    case DrivesStage::result:
        if (const auto& outcome = model_.outcome()) {
            return {paint::upper(text(QStringLiteral("drives.phaseWrite"))), DrivesFormat::megabytes(outcome->write),
                    paint::upper(text(QStringLiteral("drives.phaseRead"))), DrivesFormat::megabytes(outcome->read)};
        }
        return {};
    case DrivesStage::formatting:
        if (const auto& fraction = model_.formatFraction()) return {percent(*fraction)};
        return {};
    }
    return {};
}

void DrivesReadout::paintEvent(QPaintEvent*) {
    // A roll changes the picture between calls of refresh(), so the kept one is dropped on each
    // paint while it lasts; otherwise the digits would freeze.
    if (rolling()) cache_.invalidate();
    cache_.paint(*this, [this](QPainter& p) { paintContent(p); });
}

void DrivesReadout::paintContent(QPainter& p) {
    switch (model_.stage()) {
    case DrivesStage::idle:
        paintIdle(p);
        break;
    case DrivesStage::speed:
        paintSpeed(p);
        break;
    case DrivesStage::result:
        paintResult(p);
        break;
    case DrivesStage::formatting:
        paintFormatting(p);
        break;
    }
}

// Draws symbol, name and readiness caption as one column, or the "none" text once loading has
// finished without a selection. While loading it draws nothing and leaves the space to the
// spinner.
void DrivesReadout::paintIdle(QPainter& p) {
    const QRectF r(rect());
    if (const DriveItem* drive = model_.selectedDrive()) {
        const QFont nameFont = paint::font(24, QFont::Light, paint::Design::rounded);
        const double nameHeight = paint::lineHeight(nameFont);
        // The height is summed first so that the column can be centred. With a name of 30 and a
        // caption of 12 it is 38 + 6 + 30 + 6 + 12 = 92, starting 46 above the centre.
        const double total = 38 + 6 + nameHeight + 6 + captionHeight();
        double y = r.center().y() - total / 2;
        const QRectF icon(r.center().x() - 19, y, 38, 38);
        // The 38-wide box gives the spectrum brush its extent; the symbol itself has size 30.
        symbol(p, icon.center(), 30, linkSymbol(drive->link), spectrum(icon), paint::colour(Theme::cyan, 0.7), 12);
        y += 38 + 6;
        glowLine(p, QRectF(r.left(), y, r.width(), nameHeight), QString::fromStdString(drive->name), nameFont,
                 Qt::white, paint::colour(Theme::violet, 0.8), 10, Qt::AlignHCenter, 0.5);
        y += nameHeight + 6;
        const QString key = readyKey(*drive);
        const QString shown = paint::upper(text(key));
        // Measured here because caption() draws from a left edge and reports its width only
        // afterwards.
        QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
        // The limit matches the width caption() may use: text 400 wide in a widget of 300 counts
        // as 300 and starts at the left edge, not 50 outside it.
        const double width = std::min(paint::textWidth(shown, f), r.width());
        caption(p, QPointF(r.center().x() - width / 2, y), key,
                paint::colour(key == QLatin1String("drives.ready") ? Theme::cyan : Theme::amber, 0.85), r.width());
        return;
    }
    if (!model_.isLoading() && model_.hasLoaded()) {
        line(p, r, text(QStringLiteral("drives.none")), paint::font(13, QFont::Normal), paint::white(0.6),
             Qt::AlignHCenter);
    }
}

// Stacks the step's caption row, the large number and the unit, centred as a whole.
void DrivesReadout::paintSpeed(QPainter& p) {
    const QRectF r(rect());
    const auto& run = model_.run();
    const SpeedLook look = speedLook(run);
    const QColor tint = paint::colour(look.tint);
    const QFont numberFont = paint::font(68, QFont::Light, paint::Design::rounded);
    QFont unitFont = paint::font(13, QFont::DemiBold, paint::Design::monospaced);
    unitFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const double numberHeight = paint::lineHeight(numberFont);
    const double unitHeight = paint::lineHeight(unitFont);
    const double total = captionHeight() + 2 + numberHeight + 2 + unitHeight;
    double y = r.center().y() - total / 2;
    QFont captionFontShown = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    captionFontShown.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    const double captionWidth = paint::textWidth(paint::upper(text(QString::fromLatin1(look.key))), captionFontShown);
    // Symbol, gap and caption are centred as one row. With a symbol box of 16 and a caption of 100
    // the row is 122 wide, so it starts 61 left of the centre and the caption begins 22 further
    // in.
    const double rowWidth = paint::symbolBox(12) + 6 + captionWidth;
    const double left = r.center().x() - rowWidth / 2;
    symbol(p, QPointF(left + paint::symbolBox(12) / 2, y + captionHeight() / 2), 12, QString::fromLatin1(look.arrow),
           tint);
    caption(p, QPointF(left + paint::symbolBox(12) + 6, y), QString::fromLatin1(look.key), paint::tintedText(look.tint),
            r.width());
    y += captionHeight() + 2;
    // The number may shrink to 0.4 of its size, from 68 down to 27.2, before it is cut; a cut
    // number no longer rolls.
    countingLine(p, QRectF(r.left(), y, r.width(), numberHeight), *speed_, numberFont, Qt::white, withAlpha(tint, 0.9),
                 16, Qt::AlignHCenter, 0.4);
    y += numberHeight + 2;
    line(p, QRectF(r.left(), y, r.width(), unitHeight), QStringLiteral("MB/s"), unitFont, paint::white(0.6),
         Qt::AlignHCenter);
}

// Draws one result from `top` down: a centred caption row, then number and unit as one group. The
// group is shrunk by scaling the painter instead of fitting each text, so both keep their
// proportion and common baseline.
void DrivesReadout::valueLine(QPainter& p, double top, const QString& symbolName, const QString& key,
                              const CountingText& counting, const QColor& tint) {
    const QRectF r(rect());
    QFont captionFontShown = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    captionFontShown.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    const double captionWidth = paint::textWidth(paint::upper(text(key)), captionFontShown);
    const double rowWidth = paint::symbolBox(10) + 5 + captionWidth;
    const double left = r.center().x() - rowWidth / 2;
    symbol(p, QPointF(left + paint::symbolBox(10) / 2, top + captionHeight() / 2), 10, symbolName, tint);
    // tintedText() takes separate colour components, so the QColor is taken apart, with its alpha
    // passed on its own.
    caption(p, QPointF(left + paint::symbolBox(10) + 5, top), key,
            paint::tintedText({tint.redF(), tint.greenF(), tint.blueF()}, tint.alphaF()), r.width());
    const QFont numberFont = paint::font(38, QFont::Light, paint::Design::rounded);
    const QFont unitFont = paint::font(10.5, QFont::DemiBold, paint::Design::monospaced);
    // This is the text being rolled to, so the group keeps its place during the roll.
    const QString number = counting.text();
    const double numberWidth = paint::textWidth(number, numberFont);
    const double unitWidth = paint::textWidth(QStringLiteral("MB/s"), unitFont);
    const double whole = numberWidth + 5 + unitWidth;
    // Shrinks only: a group of 250 in a width of 200 gives 0.8, a narrow one stays at 1, and 0.5
    // is the floor. The inner maximum rules out a division by zero.
    const double scale = std::max(0.5, std::min(1.0, r.width() / std::max(whole, 1.0)));
    const double y = top + captionHeight();
    const double numberHeight = paint::lineHeight(numberFont);
    p.save();
    // Puts the origin at the middle of the number's line so that scaling keeps it centred; the
    // coordinates up to restore() count from there, hence the negative halves.
    p.translate(r.center().x(), y + numberHeight / 2);
    p.scale(scale, scale);
    const QRectF numberRect(-whole / 2, -numberHeight / 2, numberWidth, numberHeight);
    countingLine(p, numberRect, counting, numberFont, Qt::white, withAlpha(tint, 0.9), 12, Qt::AlignLeft);
    p.setFont(unitFont);
    p.setPen(paint::secondaryText());
    const QFontMetricsF big(numberFont);
    // The number is centred in its box, so its baseline lies half the spare height plus the ascent
    // below the top. With a box of 46, a font height of 44 and an ascent of 34 that is -23 + 1 +
    // 34 = 12, and the smaller unit stands on the same line.
    const double baseline = numberRect.top() + (numberHeight - big.height()) / 2 + big.ascent();
    p.drawText(QPointF(-whole / 2 + numberWidth + 5, baseline), QStringLiteral("MB/s"));
    p.restore();
}

void DrivesReadout::paintResult(QPainter& p) {
    const auto& outcome = model_.outcome();
    // The stage may be shown without an outcome; nothing is painted then, just as lines() returns
    // nothing.
    if (!outcome) return;
    const QRectF r(rect());
    const double lineHeight = captionHeight() + paint::lineHeight(paint::font(38, QFont::Light));
    // Two value lines with a rule of 1 between gaps of 10: at a line height of 58 the block is 137
    // high.
    const double total = lineHeight * 2 + 10 + 1 + 10;
    double y = r.center().y() - total / 2;
    valueLine(p, y, QStringLiteral("arrow.down.circle.fill"), QStringLiteral("drives.phaseWrite"), *write_,
              paint::colour(Theme::magenta));
    y += lineHeight + 10;
    p.fillRect(QRectF(r.center().x() - 60, y, 120, 1), paint::white(0.12));
    y += 1 + 10;
    valueLine(p, y, QStringLiteral("arrow.up.circle.fill"), QStringLiteral("drives.phaseRead"), *read_,
              paint::colour(Theme::cyan));
}

void DrivesReadout::paintFormatting(QPainter& p) {
    const QRectF r(rect());
    const QColor amber = paint::colour(Theme::amber, 0.9);
    if (model_.formatFraction()) {
        const QFont font = paint::font(34, QFont::Light, paint::Design::rounded);
        const double height = paint::lineHeight(font);
        countingLine(p, QRectF(r.left(), r.center().y() - height / 2, r.width(), height), *percent_, font, Qt::white,
                     amber, 12, Qt::AlignHCenter);
        return;
    }
    // The eraser pulses (a slow breath in opacity and size) unless motion is reduced.
    double opacity = 1;
    double scale = 1;
    if (!Motion::reduced()) {
        // The phase comes from the clock and not from counted frames, so the pulse keeps its speed
        // at any frame rate.
        const double t = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        // One breath lasts 1.2 seconds and the wave runs from 0 to 1. At 0.3 seconds it is 1,
        // giving full opacity and size 30; at 0.9 seconds it is 0, giving opacity 0.55 and size
        // 27.6.
        const double wave = std::sin(t * 2 * 3.14159265 / 1.2) * 0.5 + 0.5;
        opacity = 0.55 + 0.45 * wave;
        scale = 0.92 + 0.08 * wave;
    }
    // Needs no reset: the symbol is the last thing drawn, and PaintCache makes a new painter for
    // each picture.
    p.setOpacity(opacity);
    symbol(p, r.center(), 30 * scale, QStringLiteral("eraser.fill"), Qt::white, amber, 12);
}

} // namespace vuzavo
