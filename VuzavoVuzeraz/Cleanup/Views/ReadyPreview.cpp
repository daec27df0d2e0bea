/*
 * Draws one row per cleanup section from the catalogue: the section's symbol, its title and a
 * strip of category symbols. paintEvent goes through picture_, which calls paintRows when it needs
 * the rows drawn and otherwise reuses them. paintRows takes its order from sections and its strips
 * from strip, so what it draws must depend on nothing that changes while the size stays the same.
 */
#include "VuzavoVuzeraz/Cleanup/Views/ReadyPreview.h"

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/Views/SectionHeader.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double padding = 12;
constexpr double spacing = 10;
constexpr double radius = 11;

QFont titleFont() { return paint::font(12.5, QFont::Medium); }

} // namespace

ReadyPreview::ReadyPreview(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Clicks and hovering pass through to whatever lies beneath the preview.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QStringList ReadyPreview::sections() {
    QStringList out;
    for (CleanupSection section : allCleanupSections()) {
        out << QString::fromLatin1(rawValue(section).data(), qsizetype(rawValue(section).size()));
    }
    return out;
}

QStringList ReadyPreview::strip(const QString& section) {
    QStringList symbols;
    for (const ScanCategory& category : ScanCategory::all()) {
        // Checked before a category is looked at, so the strip ends with its ninth symbol and
        // later categories are not asked for their places.
        if (symbols.size() == stripLimit) {
            break;
        }
        // What this home cannot hold is not promised.
        if (category.hasPlaces() && QString::fromLatin1(rawValue(category.section).data(),
                                                        qsizetype(rawValue(category.section).size())) == section) {
            symbols << QString::fromStdString(category.symbol);
        }
    }
    return symbols;
}

QSize ReadyPreview::sizeHint() const { return {376, minimumSizeHint().height()}; }

QSize ReadyPreview::minimumSizeHint() const {
    const int n = int(allCleanupSections().size());
    // There is one gap fewer than there are rows: five sections need 8 + 5 * 40 + 4 * 8 = 240.
    // Height beyond that stays blank below the rows, which are laid out from the top.
    return {200, topPadding + n * rowHeight + (n - 1) * rowSpacing};
}

void ReadyPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    picture_.draw(p, *this, [this](QPainter& rows) { paintRows(rows); });
}

void ReadyPreview::paintRows(QPainter& p) {
    double y = topPadding;
    for (const QString& section : sections()) {
        const QRectF row(0, y, width(), rowHeight);
        p.fillPath(paint::roundedRect(row, radius), paint::white(0.035));
        paint::strokeInside(p, row, radius, paint::white(0.07), 1);

        const double iconBox = paint::symbolBox(12);
        // The symbol is centred in a column 20 wide, so titles start at the same x whatever the
        // size of the symbol's box.
        const QRectF icon(padding + (20 - iconBox) / 2, row.center().y() - iconBox / 2, iconBox, iconBox);
        drawSymbol(p, icon, SectionHeader::symbolFor(section), paint::gradient(Theme::spectrumDiagonal(), icon),
                   SymbolWeight::semibold);

        // The strip at the trailing edge, the title in what is left.
        const QStringList symbols = strip(section);
        // Cells of 13 with gaps of 7: nine symbols take 117 + 56 = 173. An empty strip is handled
        // apart, as the formula would give -7.
        const double stripWidth = symbols.isEmpty() ? 0 : symbols.size() * 13 + (symbols.size() - 1) * 7.0;
        double x = row.right() - padding - stripWidth;
        const double box = paint::symbolBox(9.5);
        for (const QString& symbol : symbols) {
            drawSymbol(p, QRectF(x + (13 - box) / 2, row.center().y() - box / 2, box, box), symbol, paint::white(0.34),
                       SymbolWeight::semibold);
            x += 13 + 7;
        }
        const double titleLeft = padding + 20 + spacing;
        // At a width of 376 with nine symbols, 376 - 12 - 173 - 10 - 6 - 10 - 42 = 123 is left for
        // the title; without symbols it is 296.
        const double room = std::max(0.0, row.right() - padding - stripWidth - spacing - 6 - spacing - titleLeft);
        const paint::FittedText title = paint::fit(text(SectionHeader::titleKeyFor(section)), titleFont(), room, 0.7);
        // The title must be drawn with the font that fit returned, since title.width belongs to
        // that font.
        p.setFont(title.font);
        p.setPen(paint::white(0.7));
        p.drawText(QRectF(titleLeft, row.top(), title.width + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   title.text);
        y += rowHeight + rowSpacing;
    }
}

} // namespace vuzavo
