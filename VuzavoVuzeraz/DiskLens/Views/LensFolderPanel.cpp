/*
 * Lays out, paints and drives the panel for the focused folder and the marked items. The model
 * holds focus, search text and selection; its changed signal runs refresh(), which sets the child
 * widgets' titles, states and visibility, places them and asks for a repaint. The header texts,
 * selection bar and footer summary are painted straight onto the panel. Painting, placing and hit
 * testing share the constants below and searchTop(), which keeps painted parts and widgets in
 * line.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensIconPainter.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"
#include "VuzavoVuzeraz/DiskLens/Views/PermanentNotice.h"
#include "VuzavoVuzeraz/Effects/Views/AccessBanner.h"
#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {
constexpr int side = 22;
constexpr int headerTop = 24;
constexpr int headerHeight = 50;
constexpr int barHeight = 30;
// From the top: summary line, gap, main button, gap, reveal button, gap, notice, bottom margin,
// 176 in all. place() walks the same steps with its own numbers, so a changed height or gap has to
// be changed in both.
constexpr int footerHeight = 34 + 6 + 50 + 10 + 34 + 10 + 18 + 14;
} // namespace

LensFolderPanel::LensFolderPanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent)
    : QWidget(parent), model_(model), voice_(new VoiceButton(voice, this)), banner_(new AccessBanner(this)),
      search_(new SearchField(QStringLiteral("detail.search"), this)), list_(new LensFolderList(model, this)),
      main_(new GlowButton(QStringLiteral("lens.trash"), QStringLiteral("tornado"), this)),
      reveal_(new QuietButton(QStringLiteral("lens.reveal"), QStringLiteral("magnifyingglass"), 34, this)),
      permanent_(new PermanentNotice(this)), trashNotice_(new TrashNotice(this)) {
    connect(&model_, &DiskLensModel::changed, this, &LensFolderPanel::refresh);
    connect(search_, &SearchField::textChanged, this,
            [this](const QString& text) { model_.setSearch(text.toStdString()); });
    connect(main_, &QAbstractButton::clicked, this, [this] {
        // The focus is looked at again at the moment of the click. In the Trash the button acts
        // even with nothing marked; elsewhere it asks for a removal only while refresh() has left
        // it enabled.
        if (emptiesTrash()) {
            model_.requestEmptyTrash();
        } else if (main_->isActionEnabled()) {
            model_.requestRemoval();
        }
    });
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        auto nodes = model_.selectedNodes();
        if (nodes.size() == 1) model_.reveal(nodes.front()->path());
    });
    refresh();
}

// No focus counts as not in the Trash. The null check has to come first, because the focus is
// dereferenced for isInTrash().
bool LensFolderPanel::emptiesTrash() const { return model_.focus() && model_.isInTrash(*model_.focus()); }

bool LensFolderPanel::showsPermanentNotice() const { return emptiesTrash(); }

void LensFolderPanel::refresh() {
    // Written only on a difference: textChanged leads to setSearch(), so an unconditional
    // setText() could feed the field's own text back to it on every refresh.
    if (search_->text().toStdString() != model_.search()) search_->setText(QString::fromStdString(model_.search()));
    const bool trash = emptiesTrash();
    main_->setTitleKey(trash ? QStringLiteral("lens.emptyTrash") : QStringLiteral("lens.trash"));
    main_->setSymbol(trash ? QStringLiteral("trash.fill") : QStringLiteral("tornado"));
    main_->setActionEnabled(trash || !model_.selection().empty());
    main_->setBusy(model_.isRemoving()); // the model ignores a second press meanwhile
    reveal_->setEnabled(model_.selection().size() == 1);
    // Both notices are placed at the same spot, so one must be hidden whenever the other shows.
    permanent_->setVisible(trash);
    trashNotice_->setVisible(!trash);
    voice_->setVisible(model_.focus() != nullptr);
    banner_->setVisible(model_.needsAccess());
    place(); // the header and the banner come and go
    update();
}

void LensFolderPanel::resizeEvent(QResizeEvent*) { place(); }

int LensFolderPanel::searchTop() const {
    // Header (with a focus), then the access banner (when it shows), then the search field.
    int y = model_.focus() ? headerTop + headerHeight : 0;
    // With a focus and no banner the field starts at 24 + 50 + 14 = 88, without a focus at 14. A
    // banner replaces the 14 with 12 above it, its height and 10 below.
    return y + (model_.needsAccess() ? 12 + AccessBanner::fixedHeight + 10 : 14);
}

void LensFolderPanel::place() {
    const int w = width() - 2 * side;
    voice_->setGeometry(side + w - VoiceButton::capsuleWidth, headerTop + (headerHeight - VoiceButton::capsuleHeight) / 2,
                        VoiceButton::capsuleWidth, VoiceButton::capsuleHeight);
    const int top = searchTop();
    // Counts back from the search field, undoing the last two terms of searchTop(): with a focus
    // the banner's top is 74 + 12 = 86. The 10 must match the one there.
    banner_->setGeometry(side, top - 10 - AccessBanner::fixedHeight, w, AccessBanner::fixedHeight);
    search_->setGeometry(side, top, w, SearchField::fixedHeight);
    const int barTop = top + SearchField::fixedHeight + 6;
    const int listTop = barTop + barHeight + 4;
    const int footerTop = height() - footerHeight;
    // Reaches 2 pixels past the other widgets at each side. The list gets what is left between bar
    // and footer; in a low window that difference turns negative and becomes 0.
    list_->setGeometry(side - 2, listTop, w + 4, std::max(0, footerTop - listTop));
    int y = footerTop + 34 + 6;
    main_->setGeometry(side, y, w, GlowButton::fixedHeight);
    y += GlowButton::fixedHeight + 10;
    reveal_->setGeometry(side, y, w, 34);
    y += 34 + 10;
    permanent_->setGeometry(side, y, w, 18);
    trashNotice_->setGeometry(side, y, w, trashNotice_->sizeHint().height());
}

// Used for both painting and hit testing. It covers only the left 140 pixels of the bar, so a
// click farther right does nothing. Its top repeats barTop from place().
QRectF LensFolderPanel::selectAllRect() const {
    return {double(side), double(searchTop() + SearchField::fixedHeight + 6), 140, double(barHeight)};
}

void LensFolderPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selectAllRect().contains(event->position())) {
        // Passes true while none or only some are marked and false once all are, so a partly
        // marked list is filled first and cleared by the next click.
        model_.selectAll(model_.listSelectionState() != SelectionState::all);
    }
}

void LensFolderPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = width() - 2.0 * side;
    if (const auto* focus = model_.focus()) {
        const LensIcon& icon = model_.icon(*focus);
        LensIconPainter::paint(p, icon, QRectF(side, headerTop + 3, 44, 44));
        const QFont nameFont = paint::font(19, QFont::DemiBold, paint::Design::rounded);
        // The texts start past the 44 pixel icon and a gap of 12. The name also leaves 40 free at
        // the right, the end where place() puts the voice button.
        const double left = side + 56;
        p.setFont(nameFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(left, headerTop + 2, w - 56 - 40, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(QString::fromStdString(model_.name(*focus)), Qt::ElideMiddle,
                                                      w - 56 - 40));
        const QFont small = paint::font(11, QFont::Medium, paint::Design::monospaced);
        const QString size = ByteFormat::string(model_.overlay().size(*focus));
        p.setFont(small);
        p.setPen(paint::colour(Theme::cyan, 0.9));
        p.drawText(QRectF(left, headerTop + 30, 120, 16), Qt::AlignLeft | Qt::AlignVCenter, size);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(left + paint::textWidth(size, small) + 8, headerTop + 30, 160, 16),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   countText(QStringLiteral("lens.files"), model_.overlay().fileCount(*focus)));
    }
    // Selection bar: select all and the row count.
    const QRectF bar = selectAllRect();
    SelectionMark::paintMark(p, QRectF(bar.left() + 2, bar.center().y() - 9, 18, 18), model_.listSelectionState(),
                             true);
    p.setFont(paint::font(12, QFont::Medium));
    p.setPen(paint::white(0.8));
    p.drawText(QRectF(bar.left() + 28, bar.top(), 120, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text(QStringLiteral("lens.selectAll")));
    p.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(side, bar.top(), w, bar.height()), Qt::AlignRight | Qt::AlignVCenter,
               countText(QStringLiteral("items.count"), static_cast<qint64>(list_->rows().size())));
    // Drawn by the panel inside the list's geometry, with the secondary colour still set from the
    // count. An active search gets a different text from a folder without rows.
    if (list_->rows().empty()) {
        p.setFont(paint::font(13, QFont::Normal));
        p.drawText(list_->geometry(), Qt::AlignCenter,
                   text(model_.search().empty() ? QStringLiteral("lens.empty") : QStringLiteral("detail.empty")));
    }
    // Footer summary.
    const bool any = !model_.selection().empty();
    const double top = height() - footerHeight;
    const QFont captionFont = paint::font(10, QFont::Bold);
    const QString caption = paint::upper(text(QStringLiteral("lens.selected")));
    // The caption stands on a backing of the panel's own fill, so the swirl's light behind it
    // never takes its contrast.
    const double captionWidth = std::min(100.0, paint::textWidth(caption, captionFont));
    // Reaches 4 pixels past the caption at each side, so a 60 wide caption gets 68. It has to be
    // filled before the caption is drawn, or it would cover it.
    p.fillPath(paint::roundedRect(QRectF(side - 4, top + 8, captionWidth + 8, 18), 5),
               paint::colour(Theme::panelFill, Theme::captionBacking));
    p.setFont(captionFont);
    p.setPen(any ? paint::colour(Theme::cyan, 0.9) : paint::white(Theme::idleCaption));
    p.drawText(QRectF(side, top, 100, 34), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(side + 90, top, 120, 34), Qt::AlignLeft | Qt::AlignVCenter,
               countText(QStringLiteral("items.count"), static_cast<qint64>(model_.selection().size())));
    p.setFont(paint::font(17, QFont::Light, paint::Design::rounded));
    p.setPen(paint::white(any ? 1 : 0.4));
    p.drawText(QRectF(side, top, w, 34), Qt::AlignRight | Qt::AlignVCenter, ByteFormat::string(model_.selectedBytes()));
}

} // namespace vuzavo
