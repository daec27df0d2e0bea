/*
 * Draws a section's heading: symbol, title, a fading rule and, when there is one, the total size.
 * The total exists twice: bytes_ is the value last set, and count_ is the spring that moves
 * towards it. setBytes changes both; each step of the spring triggers a repaint, and paintEvent
 * shows the spring's value through shownBytesText. Whether a size appears at all depends on bytes_
 * alone. symbolFor and titleKeyFor are static, so other views can show the same symbol and title
 * for a section.
 */
#include "VuzavoVuzeraz/Cleanup/Views/SectionHeader.h"

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace vuzavo {

namespace {

struct SectionLook {
    const char* section;
    const char* symbol;
};
// The first column is compared with the section string exactly, case included; a section missing
// here gets an empty symbol name from symbolFor.
constexpr std::array<SectionLook, 5> sections{{
    {"system", "gearshape.2.fill"},
    {"developer", "hammer.fill"},
    {"ai", "brain"},
    {"mailTrash", "trash.fill"},
    {"downloads", "arrow.down.circle.fill"},
}};

constexpr double iconPoints = 9.5;
constexpr double iconBox = 14;
constexpr double spacing = 7;
constexpr double side = 3;
constexpr double top = 9;
constexpr double bottom = 1;

QFont titleFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
    return f;
}

QFont bytesFont() { return paint::font(10, QFont::Medium, paint::Design::monospaced); }

} // namespace

SectionHeader::SectionHeader(const QString& section, std::int64_t bytes, QWidget* parent)
    : QWidget(parent), section_(section), bytes_(bytes), count_(new Spring(0.25, 0.85, double(bytes), this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text(titleKeyFor(section)));
    // The total counts towards a new value rather than jumping. A spring keeps its pace when the
    // value moves again before a frame is drawn, as it does with every partial count of a scan.
    connect(count_, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
}

QString SectionHeader::symbolFor(const QString& section) {
    for (const SectionLook& look : sections) {
        if (section == QLatin1String(look.section)) {
            return QString::fromLatin1(look.symbol);
        }
    }
    return {};
}

QString SectionHeader::titleKeyFor(const QString& section) {
    // Where no mail folder is scanned (Linux), the section holds the Trash alone.
    if (section == QLatin1String("mailTrash")) {
        // If the catalogue has no such category, the ordinary key "section.mailTrash" is kept.
        const ScanCategory* mail = ScanCategory::find("mailDownloads");
        if (mail && !mail->hasPlaces()) return QStringLiteral("section.trash");
    }
    return QStringLiteral("section.") + section;
}

void SectionHeader::setSection(const QString& section) {
    section_ = section;
    // The accessible name is stored in the widget and has to be renewed here, whereas the symbol
    // and the title are looked up again at each paint.
    setAccessibleName(text(titleKeyFor(section)));
    update();
}

void SectionHeader::setBytes(std::int64_t bytes) {
    if (bytes == bytes_) {
        return;
    }
    // Read before bytes_ is overwritten. Going from 0 to 5000 shows 5000 at once; from 5000 to
    // 8000 the number counts up.
    const bool appearing = bytes_ < 1;
    bytes_ = bytes;
    count_->setTarget(double(bytes));
    // A total that appears shows its value at once: counting up from nothing would read "0 bytes".
    if (appearing) {
        // Must follow setTarget, so that the spring settles on the new total and not on the
        // previous one.
        count_->finish();
    }
    update();
}

// The size last set, without the animation; shownBytesText gives the number on screen, which may
// still be on its way there.
QString SectionHeader::bytesText() const { return bytes_ >= 1 ? ByteFormat::string(bytes_) : QString(); }

QString SectionHeader::shownBytesText() const {
    // Tests bytes_ and not the spring, so a total that falls to 0 disappears at once instead of
    // counting down.
    if (bytes_ < 1) {
        return {};
    }
    // Never below one byte, not even where the spring dips on its way down.
    return ByteFormat::string(std::max<std::int64_t>(std::llround(count_->value()), 1));
}

QSize SectionHeader::sizeHint() const {
    const double line =
        std::max({paint::lineHeight(titleFont()), paint::lineHeight(bytesFont()), paint::symbolBox(iconPoints)});
    // The tallest of title, size and symbol sets the height, rounded up so nothing is cut: a line
    // of 12.4 gives 9 + 12.4 + 1 = 22.4, hence 23.
    return {200, int(std::ceil(top + line + bottom))};
}

// Room for the symbol and both side margins, 2 * 3 + 14 = 20; the title can shrink away entirely.
QSize SectionHeader::minimumSizeHint() const { return {int(2 * side + iconBox), sizeHint().height()}; }

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).adjusted(side, top, -side, -bottom);
    const double cy = content.center().y();
    double x = content.left();

    const double box = paint::symbolBox(iconPoints);
    const QRectF icon(x + (iconBox - box) / 2, cy - box / 2, box, box);
    drawSymbol(p, icon, symbolFor(section_), paint::gradient(Theme::spectrumDiagonal(), icon), SymbolWeight::bold);
    x += iconBox + spacing;

    const QString bytes = shownBytesText();
    // Measured at every paint, because the number changes its width while it counts and the title
    // and the rule must make way.
    const double bytesWidth = bytes.isEmpty() ? 0 : paint::textWidth(bytes, bytesFont());
    const double bytesGap = bytes.isEmpty() ? 0 : spacing;

    const QString title = paint::upper(text(titleKeyFor(section_)));
    const QFont font = titleFont();
    // At a width of 200 with a size 50 wide, the title starts at 24 and gets 197 - 24 - 50 - 7 - 7
    // = 109.
    const double titleRoom = std::max(0.0, content.right() - x - bytesWidth - bytesGap - spacing);
    const QString shownTitle = QFontMetricsF(font).elidedText(title, Qt::ElideRight, titleRoom);
    const double titleWidth = paint::textWidth(shownTitle, font);
    p.setFont(font);
    p.setPen(paint::white(0.62));
    p.drawText(QRectF(x, content.top(), titleWidth + 1, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
               shownTitle);
    x += titleWidth + spacing;

    // The rule takes the width that is left, up to the trailing edge when no size is shown.
    const double ruleEnd = content.right() - bytesWidth - bytesGap;
    // A title that fills its room leaves no rule: in that example x becomes 24 + 109 + 7 = 140,
    // which is also ruleEnd.
    if (ruleEnd > x) {
        QLinearGradient rule(x, 0, ruleEnd, 0);
        rule.setColorAt(0, paint::white(0.16));
        rule.setColorAt(1, paint::white(0));
        // Rounding puts the 1-point line on a whole coordinate, so antialiasing does not spread it
        // over two rows.
        p.fillRect(QRectF(x, std::round(cy - 0.5), ruleEnd - x, 1), rule);
    }
    if (!bytes.isEmpty()) {
        p.setFont(bytesFont());
        p.setPen(paint::colour(Theme::cyan, 0.8));
        p.drawText(QRectF(content.right() - bytesWidth, content.top(), bytesWidth + 1, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, bytes);
    }
}

} // namespace vuzavo
