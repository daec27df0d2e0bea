/*
 * Draws the fixed column beside the contact lists and passes its clicks to the model. refresh() is
 * the one place that reads the figures: it stores the counts, fills the counting texts, tiles and
 * button, and ends in place(), which lays the column out. The figures in the swirl are painted
 * from the stored counts, so a frame of the animation does not go back to the model. Clicks just
 * call the model; the column shows the result at the next refresh(). place() also runs on a
 * resize, and gives the swirl the height left over by the other parts.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsOverview.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Contacts/Views/TabTile.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace vuzavo {

namespace {

// Gap between two tiles. place() uses it both for the height it reserves and for the steps between
// tiles, so the two stay in agreement.
constexpr int tileSpacing = 7;
constexpr int noticeHeight = 40;
constexpr int noteHeight = 14;

// The two numbers in the middle of the swirl: the cards now (struck through while the cleanup
// would remove some) over the cards afterwards. In a small swirl both shrink together until they
// stand inside its eye, clear of the ring.
void paintCounts(QPainter& p, const QRectF& r, QSizeF swirl, const contacts_look::Counts& counts,
                 const CountingText& totalText, const CountingText& remainingText) {
    const QString total = totalText.text();
    // Both fonts come from one factor, so the figures keep their proportion of 17 to 42 at
    // whatever size they are drawn. They are measured at full size first, and made again at the
    // scale that fits.
    auto fonts = [](double scale) {
        return std::pair{paint::font(17 * scale, QFont::Medium, paint::Design::rounded),
                         paint::font(42 * scale, QFont::Light, paint::Design::rounded)};
    };
    const auto [fullTotal, fullRemaining] = fonts(1);
    // The struck line reaches two points past the figure at each end.
    const double scale = EyeReadout::stackScale(
        swirl, {QSizeF(paint::textWidth(total, fullTotal) + 4, paint::lineHeight(fullTotal)),
                QSizeF(paint::textWidth(remainingText.text(), fullRemaining), paint::lineHeight(fullRemaining))});
    // Plain names rather than a structured binding: the lambda below captures one.
    const auto scaled = fonts(scale);
    const QFont& totalFont = scaled.first;
    const QFont& remainingFont = scaled.second;
    const double totalHeight = paint::lineHeight(totalFont);
    const double remainingHeight = paint::lineHeight(remainingFont);
    // The two lines are centred as one block, so the gap between them, and not the middle of
    // either, sits near the swirl's centre.
    const double top = r.center().y() - (totalHeight + remainingHeight) / 2;
    p.setFont(totalFont);
    p.setPen(paint::secondaryText());
    const QRectF totalRect(r.left(), top, r.width(), totalHeight);
    totalText.paint(p, totalRect, Qt::AlignHCenter);
    if (counts.struck()) {
        // The width is measured with the scaled font, so the line shrinks with the figure. For a
        // figure 40 wide it starts 22 left of the centre and is 44 long, the same 4 extra points
        // that were allowed for in the measurement above.
        const double w = paint::textWidth(total, totalFont);
        p.fillRect(QRectF(r.center().x() - w / 2 - 2, totalRect.center().y(), w + 4, 1.5),
                   paint::colour(Theme::magenta, 0.8));
    }
    const QRectF remainingRect(r.left(), top + totalHeight, r.width(), remainingHeight);
    // Font and pen are set on the painter the callback receives, which need not be `p`.
    paint::withShadow(p, remainingRect, paint::colour(Theme::cyan, 0.8), 12, {}, [&](QPainter& painter) {
        painter.setFont(remainingFont);
        painter.setPen(paint::white(1));
        remainingText.paint(painter, remainingRect, Qt::AlignHCenter);
    });
}

} // namespace

// The painting callback given to the swirl reads swirl_, total_ and remaining_, which are not set
// yet when it is created. That works because it runs at a paint, after the constructor has filled
// them. limited_ is declared before settings_ in the class and so exists when it becomes the
// button's parent; the button therefore hides with the notice.
ContactsOverview::ContactsOverview(ContactsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      swirl_(new MiniDaziru(ScanPhase::done, swirlSize,
                            new PaintedWidget(QSize(figureBoxWidth, figureBoxHeight),
                                              [this](QPainter& p, const QRectF& r) {
                                                  // Read at each paint, since place() changes the
                                                  // swirl's size with the window's height.
                                                  const QSizeF side(swirl_->size());
                                                  auto figures = [&](QPainter& q) {
                                                      paintCounts(q, r, side, counts_, *total_, *remaining_);
                                                  };
                                                  // While digits roll the picture differs from frame
                                                  // to frame, so it is drawn directly. Otherwise a
                                                  // kept picture is used, under a key made of both
                                                  // counts and the swirl's width, such as
                                                  // "120/105/250"; a change in one of them gives a new
                                                  // key. Something new that alters the figures' look
                                                  // would have to join the key.
                                                  if (total_->isRolling() || remaining_->isRolling()) {
                                                      figures(p);
                                                      return;
                                                  }
                                                  // A still picture: the swirl beneath repaints it every frame.
                                                  countsPicture_.draw(
                                                      p, *swirl_->center(), figures,
                                                      QStringLiteral("%1/%2/%3")
                                                          .arg(counts_.total)
                                                          .arg(counts_.remaining)
                                                          .arg(side.width()));
                                              }),
                            this)),
      caption_(new Caption(QStringLiteral("module.contacts"), paint::colour(Theme::cyan, 0.85), this)),
      limited_(new PaintedWidget(QSize(columnWidth - 2 * sidePadding, noticeHeight),
                                 [](QPainter& p, const QRectF& r) {
                                     const double box = paint::symbolBox(12);
                                     drawSymbol(p, QRectF(0, r.center().y() - box / 2, box, box),
                                                QStringLiteral("person.crop.circle.badge.exclamationmark"),
                                                paint::colour(Theme::magenta), SymbolWeight::semibold);
                                     p.setFont(paint::font(11, QFont::Medium));
                                     p.setPen(paint::white(0.75));
                                     // The 120 points left free on the right are for the settings
                                     // button, which place() puts at the notice's right edge.
                                     paint::drawWrapped(p, QRectF(box + 8, 0, r.width() - box - 8 - 120, r.height()),
                                                Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                                                text(QStringLiteral("contacts.permLimited")));
                                 },
                                 this)),
      settings_(new QuietButton(QStringLiteral("contacts.permRetry"), {}, 26, limited_)),
      cleanup_(new GlowButton(QStringLiteral("contacts.clean"), QStringLiteral("arrow.triangle.merge"), this)),
      note_(new PaintedWidget(QSize(columnWidth - 2 * sidePadding, noteHeight), [](QPainter& p, const QRectF& r) {
          const QColor tint = paint::secondaryText();
          const double box = paint::symbolBox(10);
          const QFont font = paint::font(10.5, QFont::Medium);
          // The font, width and text to draw are taken from the result, since fitting may change
          // them from what was asked for.
          const paint::FittedText note = paint::fit(text(QStringLiteral("contacts.note")), font, r.width() - box - 6, 0.7);
          // Symbol, gap and text are centred as one group. With a box of 12 and a text of 180 the
          // group is 198 wide, so in the 286 points of this widget it starts at 143 - 99 = 44.
          const double left = r.center().x() - (box + 6 + note.width) / 2;
          drawSymbol(p, QRectF(left, r.center().y() - box / 2, box, box),
                     QStringLiteral("externaldrive.fill.badge.checkmark"), tint, SymbolWeight::semibold);
          p.setFont(note.font);
          p.setPen(tint);
          p.drawText(QRectF(left + box + 6, 0, note.width + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, note.text);
      }, this)) {
    setFixedWidth(columnWidth);
    // Both are children of the swirl's centre widget, so they can be made no earlier than the
    // swirl.
    total_ = new CountingText(swirl_->center());
    remaining_ = new CountingText(swirl_->center());
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // `tab` is a copy made for this pass, so the click handler below can capture it by value.
        // The tiles take the order of kAllContactsTabs, which is also their order from top to
        // bottom.
        const ContactsTab tab = kAllContactsTabs[i];
        tiles_[i] = new TabTile(tab, this);
        connect(tiles_[i], &QAbstractButton::clicked, this, [this, tab] {
            // A click on the tile already chosen is dropped here and does not reach the model.
            if (model_.tab() != tab) model_.setTab(tab);
        });
    }
    // Tab order: the tiles, the notice's button, the cleanup button.
    connect(settings_, &QAbstractButton::clicked, this, [this] { model_.openSettings(); });
    connect(cleanup_, &QAbstractButton::clicked, this, [this] { model_.requestCleanup(); });
    limited_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Focus follows the order of creation by default, and both buttons were created in the
    // initialiser list, before the tiles. Without these two calls they would come first.
    setTabOrder(tiles_.back(), settings_);
    setTabOrder(settings_, cleanup_);
    // Filled by the screen's first refresh, which reads the model once.
}

// Brings the column in line with the model, and has to be called after the model changes. The
// notice is shown or hidden before place() runs, because its height counts in the layout.
void ContactsOverview::refresh() {
    const bool working = model_.phase().kind == ContactsPhase::Kind::working;
    swirl_->setPhase(working ? ScanPhase::cleaning : ScanPhase::done);
    // Read once per change: the figures repaint with every frame of the swirl beneath them.
    counts_ = contacts_look::counts(model_);
    // With reduced motion the new figures are set without rolling.
    const bool animate = !Motion::reduced();
    total_->setText(QLocale().toString(qlonglong(counts_.total)), animate);
    remaining_->setText(QLocale().toString(qlonglong(counts_.remaining)), animate);
    swirl_->center()->update();
    for (TabTile* tile : tiles_) tile->show(contacts_look::tabCount(model_, tile->tab()), tile->tab() == model_.tab());
    limited_->setVisible(model_.isLimited());
    const auto button = contacts_look::cleanupButton(model_);
    cleanup_->setTitleKey(button.titleKey);
    cleanup_->setBusy(button.busy);
    cleanup_->setActionEnabled(button.enabled);
    place();
}

void ContactsOverview::resizeEvent(QResizeEvent*) { place(); }

// Works from both ends: the note and the cleanup button are measured up from the bottom, the other
// parts down from the top, and the swirl takes what remains between its two size limits.
void ContactsOverview::place() {
    const int inner = columnWidth - 2 * sidePadding;
    const QSize caption = caption_->sizeHint();
    const int noteTop = height() - 18 - noteHeight;
    const int cleanupTop = noteTop - 10 - GlowButton::fixedHeight;
    // A short window takes its room from the swirl: the tiles and the notice stay clear of the
    // clean-up button below them.
    const int tiles = int(tiles_.size()) * (TabTile::tileHeight + tileSpacing) - tileSpacing;
    // isVisibleTo() tells whether the notice would show together with this column. isVisible()
    // would be false before the window itself is shown, and the notice would get no room.
    const int notice = limited_->isVisibleTo(this) ? 12 + noticeHeight : 0;
    const int below = -6 + caption.height() + 14 + tiles + notice + 12;
    // Suppose the button starts at 560 and `below` is 233: 560 - 30 - 233 = 297 is cut to 250.
    // With the notice `below` grows by 52 to 285, and the swirl gets 245. Once the remainder falls
    // under 120 the swirl stops shrinking.
    const int side = std::clamp(cleanupTop - swirlTop - below, int(leastSwirlSize), int(swirlSize));
    // Left alone when the side is unchanged, so that a refresh does not set the same sizes again.
    if (swirl_->width() != side) {
        swirl_->setFixedSize(side, side);
        // The figures' box stays inside a swirl narrower than it.
        swirl_->center()->setFixedSize(QSize(figureBoxWidth, figureBoxHeight).boundedTo(QSize(side, side)));
    }
    swirl_->move((columnWidth - side) / 2, swirlTop);
    // The caption starts 6 points inside the swirl's box, matching the -6 in `below`. A change to
    // one of these gaps has to be made in both places.
    int y = swirlTop + side - 6;
    caption_->setGeometry((columnWidth - caption.width()) / 2, y, caption.width(), caption.height());
    y += caption.height() + 14;
    for (TabTile* tile : tiles_) {
        tile->setGeometry(sidePadding, y, inner, TabTile::tileHeight);
        y += TabTile::tileHeight + tileSpacing;
    }
    // The loop has already added one spacing after the last tile. Taking it off leaves a gap of
    // exactly 12 before the notice.
    y += 12 - tileSpacing;
    limited_->move(sidePadding, y);
    const QSize settings = settings_->sizeHint();
    // These coordinates are relative to the notice, the button's parent, so the side padding is
    // not added again.
    settings_->setGeometry(inner - settings.width(), (noticeHeight - settings.height()) / 2, settings.width(),
                           settings.height());
    note_->move(sidePadding, noteTop);
    cleanup_->setGeometry(sidePadding, cleanupTop, inner, GlowButton::fixedHeight);
}

void ContactsOverview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A translucent ground over the backdrop, with a gradient hairline on the trailing edge: kept,
    // as the swirl turning on it repaints its box every frame.
    ground_.draw(p, *this, [this](QPainter& q) {
        const QRectF r = rect();
        q.fillRect(r, paint::white(0.03));
        q.fillRect(r, paint::colour(Theme::night, 0.5));
        QLinearGradient edge(0, 0, 0, r.height());
        edge.setColorAt(0, Qt::transparent);
        edge.setColorAt(0.35, paint::colour(Theme::cyan, 0.5));
        edge.setColorAt(0.7, paint::colour(Theme::magenta, 0.4));
        edge.setColorAt(1, Qt::transparent);
        // The right edge of a QRectF is x plus width, so for a column 330 wide this fills the last
        // column of points, from 329 to 330.
        q.fillRect(QRectF(r.right() - 1, 0, 1, r.height()), edge);
    });
}

} // namespace vuzavo
