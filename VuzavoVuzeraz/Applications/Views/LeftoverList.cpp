/*
 * Turns the model's leftovers for one application into a flat run of header and row lines with
 * fixed positions, then uses that run for painting, tooltips and clicks alike. Lines hold indexes
 * into the model's list, not copies, so refresh has to run after that list changes and before the
 * lines are used again. Pointer positions arrive in viewport coordinates and gain the scroll
 * offset before a line is looked up.
 */
#include "VuzavoVuzeraz/Applications/Views/LeftoverList.h"

#include "VuzavoVuzeraz/Applications/Views/LeftoverRow.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::uninstall::Leftover;

namespace {
constexpr double headerTop = 10;
constexpr double headerBottom = 2;
constexpr double bottomPadding = 6;
QFont titleFont() { return paint::font(10.5, QFont::DemiBold); }
QFont bytesFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
double headerHeight() { return headerTop + paint::lineHeight(titleFont()) + headerBottom; }
} // namespace

// Keeps its own copy of the application, whose url is the key into the model's leftovers. The
// default revealer can be replaced through setRevealer.
LeftoverList::LeftoverList(AppsModel& model, daziru::uninstall::InstalledApp app, QWidget* parent)
    : PaintedList(parent), model_(model), app_(std::move(app)),
      reveal_([](const std::string& path) { Reveal::show(QString::fromStdString(path)); }) {
    refresh();
}

// Null means the model has no entry for this application, while an entry without leftovers gives
// an empty list. The pointer leads into the model's own storage, so callers fetch it anew each
// time and do not keep it.
const std::vector<Leftover>* LeftoverList::found() const {
    const auto it = model_.leftovers().find(app_.url);
    return it == model_.leftovers().end() ? nullptr : &it->second;
}

void LeftoverList::refresh() {
    lines_.clear();
    double y = 0;
    if (const auto* items = found()) {
        // One pass over the items per group puts the sections in the fixed group order and keeps
        // the found order within each. Tops add up without gaps: with a header of 20, a group of
        // two rows has lines at 0, 20 and 58, and the next header starts at 96.
        for (const LeftoverGroup group : kAllLeftoverGroups) {
            std::vector<std::size_t> members;
            std::int64_t bytes = 0;
            for (std::size_t i = 0; i < items->size(); ++i) {
                if (leftoverGroup((*items)[i].kind) == group) {
                    members.push_back(i);
                    bytes += (*items)[i].sizeOnDisk;
                }
            }
            if (members.empty()) continue;
            // A header has no item index, which is how the other methods tell it from a row.
            lines_.push_back({group, std::nullopt, bytes, y, headerHeight()});
            y += headerHeight();
            for (const std::size_t i : members) {
                lines_.push_back({group, i, 0, y, LeftoverRow::height});
                y += LeftoverRow::height;
            }
        }
    }
    // Set even when nothing was found, so the scroll range of earlier content does not remain.
    setContentHeight(y + bottomPadding);
    viewport()->update();
}

QRectF LeftoverList::lineRect(const Line& line) const {
    return {0, line.top - verticalScrollBar()->value(), double(viewport()->width()), line.height};
}

// Finds the first line that starts below the position and steps back one. With tops 0, 20 and 58,
// a position of 30 finds 58 and steps back to 20. A position exactly on a top belongs to the line
// starting there; above the first line or in the bottom padding the answer is null.
const LeftoverList::Line* LeftoverList::lineAt(double contentY) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), contentY,
                                        [](double y, const Line& line) { return y < line.top; });
    if (after == lines_.begin()) return nullptr;
    const Line& line = *(after - 1);
    return contentY < line.top + line.height ? &line : nullptr;
}

void LeftoverList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

void LeftoverList::paintEvent(QPaintEvent*) {
    const auto* items = found();
    if (!items) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const double scroll = verticalScrollBar()->value();
    const double bottom = scroll + viewport()->height();
    for (const Line& line : lines_) {
        if (line.top + line.height < scroll) continue;
        // Lines are sorted by top, so nothing after this one can be in view.
        if (line.top > bottom) break;
        const QRectF r = lineRect(line);
        if (!line.item) {
            const QRectF text(r.left(), r.top() + headerTop, r.width(), r.height() - headerTop - headerBottom);
            const QString title = vuzavo::text(QString::fromUtf8(leftoverGroupTitleKey(line.group).data()));
            const QString bytes = ByteFormat::string(line.groupBytes);
            const double titleWidth = paint::textWidth(title, titleFont());
            const double bytesWidth = paint::textWidth(bytes, bytesFont());
            p.setFont(titleFont());
            p.setPen(paint::white(0.6));
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title);
            p.setFont(bytesFont());
            p.setPen(paint::colour(Theme::cyan, 0.75));
            p.drawText(text, Qt::AlignVCenter | Qt::AlignRight, bytes);
            const double from = text.left() + titleWidth + 6;
            const double to = text.right() - bytesWidth - 6;
            // A long title or narrow panel can leave no space between the texts, and then the
            // hairline is left out.
            if (to > from) {
                QLinearGradient hairline(from, 0, to, 0);
                hairline.setColorAt(0, paint::white(0.14));
                hairline.setColorAt(1, paint::white(0));
                p.fillRect(QRectF(from, text.center().y() - 0.5, to - from, 1), hairline);
            }
            continue;
        }
        const Leftover& item = (*items)[*line.item];
        // The selection is asked of the model at each paint, so a toggle needs a repaint but no
        // new lines.
        LeftoverRow(item, model_.isSelected(item, app_), true, r.contains(hover())).paint(p, r);
    }
}

QString LeftoverList::toolTipAt(QPointF point) const {
    const Line* line = lineAt(point.y() + verticalScrollBar()->value());
    const auto* items = found();
    if (!line || !line->item || !items) return {};
    return LeftoverRow::toolTip((*items)[*line->item]);
}

void LeftoverList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    const Line* line = lineAt(point.y() + verticalScrollBar()->value());
    const auto* items = found();
    if (!line || !line->item || !items) return;
    // A copy, so the callbacks do not depend on the model's list while toggle changes the model.
    const Leftover item = (*items)[*line->item];
    LeftoverRow::click(
        lineRect(*line), point, [&] { model_.toggle(item, app_); },
        [&] {
            if (reveal_) reveal_(item.url);
        });
}

} // namespace vuzavo
