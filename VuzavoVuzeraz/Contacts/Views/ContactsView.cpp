/*
 * Follows the Contacts model: each change signal runs refresh(), which picks one face from the
 * model's phase and brings the two sheets in line with it. The phase is read afresh each time and
 * not stored here, so refresh() can be repeated freely. The first showing starts the access check.
 * While the cards load, the working face is also drawn once out of sight, to shorten its first
 * real frame.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsConfirmSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsList.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsOverview.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsPermission.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsResultSheet.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QImage>
#include <QTimer>

namespace vuzavo {

ContactsView::ContactsView(ContactsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), backdrop_(new BackdropView(this)), permission_(new ContactsPermission(model, this)),
      loading_(new ContactsLoading(this)), working_(new QWidget(this)), overview_(new ContactsOverview(model, working_)),
      list_(new ContactsList(model, working_)) {
    // The model gets a way to show a file without knowing the widgets. Every outcome but
    // unavailable counts as shown.
    model_.setRevealer([](const std::string& path, std::function<void(bool)> done) {
        Reveal::show(QString::fromStdString(path),
                     [done = std::move(done)](Reveal::Outcome outcome) { done(outcome != Reveal::Outcome::unavailable); });
    });
    connect(&model_, &ContactsModel::changed, this, &ContactsView::refresh);
    refresh();
}

// The model is only referenced and must outlive the view; an empty function replaces the one set
// in the constructor.
ContactsView::~ContactsView() { model_.setRevealer({}); }

ContactsConfirmSheet* ContactsView::confirmSheet() const { return confirm_; }

ContactsResultSheet* ContactsView::resultSheet() const { return result_; }

ContactsView::Face ContactsView::face() const {
    switch (model_.phase().kind) {
    case ContactsPhase::Kind::permission:
    case ContactsPhase::Kind::failed:
        return Face::permission;
    case ContactsPhase::Kind::loading:
        return Face::loading;
    case ContactsPhase::Kind::ready:
    case ContactsPhase::Kind::working:
        break;
    }
    return Face::working;
}

void ContactsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The access check and the first read happen once per process from here.
    if (model_.started()) return;
    // Marked before the check starts, so that showing the view again meanwhile does not start a
    // second one.
    model_.markStarted();
    model_.checkAccess();
}

void ContactsView::resizeEvent(QResizeEvent*) { place(); }

void ContactsView::place() {
    backdrop_->setGeometry(rect());
    permission_->setGeometry(rect());
    loading_->setGeometry(rect());
    working_->setGeometry(rect());
    overview_->setGeometry(0, 0, ContactsOverview::columnWidth, height());
    // Overview and list are placed inside working_, which starts at 0, 0. A view narrower than the
    // column gives the list width 0, not a negative one.
    list_->setGeometry(ContactsOverview::columnWidth, 0, std::max(0, width() - ContactsOverview::columnWidth), height());
}

void ContactsView::refresh() {
    const Face shown = face();
    const auto& phase = model_.phase();
    // A failed read shows the denied face.
    permission_->setStatus(phase.kind == ContactsPhase::Kind::permission ? phase.status
                                                                          : ContactsAuthorizationStatus::denied);
    permission_->setVisible(shown == Face::permission);
    loading_->setVisible(shown == Face::loading);
    working_->setVisible(shown == Face::working);
    if (shown == Face::working) {
        overview_->refresh();
        list_->refresh();
    } else if (shown == Face::loading && !list_->body()->isPrepared()) {
        // The working face's first frame found fonts and drew symbols and pictures for the first
        // time, in the frame that showed the filled list: they are drawn while the book is read,
        // the overview in one turn and a card in the next.
        QTimer::singleShot(0, this, [this] {
            // By this turn the face may have appeared, which makes the drawing pointless; an empty
            // size would give a null image to draw on. The timer is tied to this and does not fire
            // once the view is gone.
            if (working_->isVisible() || working_->size().isEmpty()) return;
            // Sized in device pixels: 800 by 600 at a ratio of 2 gives 1600 by 1200. The picture
            // itself is thrown away.
            QImage scratch(working_->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            scratch.setDevicePixelRatio(devicePixelRatioF());
            overview_->render(&scratch);
        });
        list_->body()->prepare();
    }

    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    syncLayer(
        confirm_, model_.isConfirming(),
        [&] {
            auto* made = new ContactsConfirmSheet(this, model_);
            made->setOpener(overview_->cleanupButton());
            return made;
        },
        sheet);
    // confirm_ and result_ are QPointers and read null once their sheet is deleted, so each is
    // tested before use.
    if (confirm_) confirm_->refresh();
    // The factory dereferences the optional result, so it must run only while has_value() holds.
    syncLayer(
        result_, model_.result().has_value(), [&] { return new ContactsResultSheet(this, model_, *model_.result()); },
        sheet);
    if (result_) {
        result_->refresh();
        result_->raise(); // in front of the confirmation should both be up
    }
}

} // namespace vuzavo
