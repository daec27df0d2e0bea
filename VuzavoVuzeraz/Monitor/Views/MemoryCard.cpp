/*
 * Shows one memory sample as a value, a note, a meter and a pressure badge. The static functions
 * turn the sample into colours, texts and a fraction without touching a widget, and set passes
 * their results on. The pressure level picks a single tint that the card, value, meter and badge
 * share, so they change colour together.
 */
#include "VuzavoVuzeraz/Monitor/Views/MemoryCard.h"

#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorNote.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorValue.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {
// Used, total and swap amounts all go through here, so that their figures on the card can be
// compared directly.
QString binary(std::uint64_t bytes) { return MonitorFormat::compact(ByteFormat::capped(bytes), true); }
const QString gauge = QStringLiteral("gauge.with.dots.needle.50percent");
} // namespace

// Until the first sample arrives the card shows an empty value, an empty meter and normal pressure
// in cyan.
MemoryCard::MemoryCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.memory"), QStringLiteral("memorychip.fill"), paint::colour(Theme::cyan), 122,
                  parent),
      value_(new MonitorValue({}, paint::colour(Theme::cyan))), note_(new MonitorNote),
      meter_(new MeterBar(0, paint::colour(Theme::cyan), true)),
      badge_(new Badge(text(pressureKey(MemoryPressure::normal)), paint::colour(Theme::cyan), gauge)) {
    content()->addWidget(value_);
    content()->addWidget(note_);
    content()->addWidget(meter_);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addWidget(badge_);
    badgeRow->addStretch(1);
    content()->addLayout(badgeRow);
    content()->setSpacing(4);
}

RGB MemoryCard::pressureTint(MemoryPressure pressure) {
    // There is no default case, so a compiler can warn when a level is added and not handled here.
    // A value outside the three falls through to the normal colour.
    switch (pressure) {
    case MemoryPressure::warning:
        return Theme::violet;
    case MemoryPressure::critical:
        return Theme::magenta;
    case MemoryPressure::normal:
        break;
    }
    return Theme::cyan;
}

// Returns a key for text(), not words to show. It has to cover the same levels as pressureTint, or
// the badge's title and colour would disagree.
QString MemoryCard::pressureKey(MemoryPressure pressure) {
    switch (pressure) {
    case MemoryPressure::warning:
        return QStringLiteral("monitor.pressureWarning");
    case MemoryPressure::critical:
        return QStringLiteral("monitor.pressureCritical");
    case MemoryPressure::normal:
        break;
    }
    return QStringLiteral("monitor.pressureNormal");
}

double MemoryCard::usedFraction(const MemorySample& memory) {
    // Without a total there is nothing to divide by, and the meter stays empty.
    if (memory.total == 0) return 0;
    // Both counts become doubles first, since whole-number division would give 0 for anything
    // short of full. 12 GiB of 16 GiB gives 0.75.
    return std::min(1.0, static_cast<double>(memory.used) / static_cast<double>(memory.total));
}

// Builds the line under the value. The swap part is left out only when both its total and its use
// are 0, so swap in use is still shown if the total is reported as 0.
QString MemoryCard::note(const MemorySample& memory) {
    QString note = text(QStringLiteral("monitor.ofTotal"), {binary(memory.total)});
    // A machine without swap is not told it uses none.
    if (memory.swapTotal == 0 && memory.swapUsed == 0) return note;
    return note + QStringLiteral(" \u00B7 ") + text(QStringLiteral("monitor.swap"), {binary(memory.swapUsed)});
}

void MemoryCard::set(const MemorySample& memory) {
    const QColor tint = paint::colour(pressureTint(memory.pressure));
    setTint(tint);
    value_->setText(binary(memory.used));
    value_->setTint(tint);
    note_->setText(note(memory));
    meter_->setFraction(usedFraction(memory));
    meter_->setTint(tint);
    badge_->setTitle(text(pressureKey(memory.pressure)));
    badge_->setTint(tint);
}

// These two read back from the widgets, so they give what the card shows and not the raw sample.
QString MemoryCard::valueText() const { return value_->text(); }
double MemoryCard::meterFraction() const { return meter_->fraction(); }

} // namespace vuzavo
