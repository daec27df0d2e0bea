/*
 * Builds a column of figures once and afterwards only rewrites their values. The constructor
 * creates and lays out the widgets and connects refresh() to the model's changed signal. Each
 * refresh() reads the loading state, the application count, the total size and the note for the
 * checked applications afresh, so nothing read from the model is cached here.
 */
#include "VuzavoVuzeraz/Applications/Views/AppsHero.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/AppsRemovalNote.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QVBoxLayout>

namespace vuzavo {

// Members are initialised in the order the class declares them, so count_ must stay declared
// before swirl_, which takes it as an argument.
AppsHero::AppsHero(AppsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      count_(new ValueLabel(paint::font(44, QFont::Light, paint::Design::rounded), Qt::white)),
      swirl_(new MiniDaziru(ScanPhase::scanning, 280, count_)),
      total_(new ValueLabel(paint::font(22, QFont::Light, paint::Design::rounded), paint::white(0.9))),
      notice_(new TrashNotice) {
    count_->setGlow(paint::colour(Theme::cyan, 0.8), 12);
    count_->setEye(QSizeF(swirl_->size()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 0, 22, 18);
    layout->setSpacing(18);
    layout->addStretch(1);
    layout->addWidget(swirl_, 0, Qt::AlignHCenter);
    layout->addWidget(new Caption(QStringLiteral("module.applications"), paint::colour(Theme::cyan, 0.85)), 0,
                      Qt::AlignHCenter);
    layout->addWidget(total_);
    layout->addStretch(1);
    // Hidden while nothing is checked, keeping its room so the figures stay in place.
    QSizePolicy keep = notice_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    notice_->setSizePolicy(keep);
    layout->addWidget(notice_);
    connect(&model_, &AppsModel::changed, this, &AppsHero::refresh);
    // The signal reports only later changes, so the first values are filled in by hand.
    refresh();
}

QString AppsHero::countText() const { return QString::number(model_.apps().size()); }

QString AppsHero::totalText() const { return ByteFormat::string(model_.totalSize()); }

void AppsHero::refresh() {
    swirl_->setPhase(model_.isLoading() ? ScanPhase::scanning : ScanPhase::done);
    count_->setText(countText());
    total_->setText(totalText());
    // The note speaks of the checked applications; with none checked there is nothing to tell.
    const QString note = AppsRemovalNote::ofChecked(model_);
    // An empty key is not passed on: the notice keeps its last text while it is hidden.
    if (!note.isEmpty()) notice_->setTextKey(note);
    notice_->setVisible(!note.isEmpty());
}

} // namespace vuzavo
