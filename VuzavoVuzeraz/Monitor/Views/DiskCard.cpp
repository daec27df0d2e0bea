/*
 * Places a ring beside two lines of text and fills all three from one disk sample. The constructor
 * builds the layout once; each later sample only sets new values on the same three widgets. The
 * ring animates by itself and needs no call from the card.
 */
#include "VuzavoVuzeraz/Monitor/Views/DiskCard.h"

#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Monitor/VolumeInfo.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskRing.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorNote.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorValue.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/UsedShare.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

DiskCard::DiskCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.disk"), QStringLiteral("internaldrive.fill"), paint::colour(Theme::cyan), 122,
                  parent),
      ring_(new DiskRing), value_(new MonitorValue({}, paint::colour(Theme::cyan))), note_(new MonitorNote) {
    ring_->setFixedSize(54, 54);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(ring_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Equal stretches above and below keep the two texts centred beside the ring.
    texts->addStretch(1);
    texts->addWidget(value_);
    texts->addWidget(note_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    content()->addLayout(row, 1);
    setContentFills();
}

double DiskCard::usedFraction(const DiskSample& disk) {
    // Worked out from the used and free amounts; the sample's total is not consulted and appears
    // only in the note.
    return usedShare(static_cast<double>(disk.used), static_cast<double>(disk.free));
}

void DiskCard::set(const DiskSample& disk) {
    ring_->setUsedFraction(usedFraction(disk));
    // Both sizes are formatted with the same flag, so they can be compared as shown.
    value_->setText(MonitorFormat::compact(disk.free, false));
    note_->setText(text(QStringLiteral("monitor.freeOf"), {MonitorFormat::compact(disk.total, false)}));
}

QString DiskCard::valueText() const { return value_->text(); }

} // namespace vuzavo
