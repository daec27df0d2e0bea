#pragma once

#include <QString>

#include <vector>

class QFont;
class QFontMetricsF;

namespace vuzavo::paint {

// What paint::elide keeps of a text it cuts: at least `leastShown` characters besides the
// ellipsis (a wide East Asian character counts as two), else the text gives way whole (empty).
// A fragment like "cr…er" reads as nothing and looks like a fault.
constexpr int leastShown = 8;
// The characters of `text` that a reader sees, the ellipsis and spaces not counted, wide ones twice.
int readableLength(const QString& text);

// `text` cut to `available` points as `mode` asks, with its writing direction kept: a text that
// mixes left-to-right and right-to-left words keeps its start and is cut at its end (cut in the
// middle, its tail shows beside the start in display order, away from where it stood: a
// fragment), and the ellipsis joins the run of words it cuts, standing at that run's end as the
// run reads, not where the line around it would put it.
QString elidedText(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode, double available);

// `text` cut to `available` points so that what tells it apart from its neighbours in a list
// stays in view: `distinct` is the first character no neighbour shares at the same place from
// the start. Cut in the middle when that keeps it, else at the end when that does, else at both
// ends round the word that holds it. Cut with paint::elide, so it keeps a readable least.
QString elideApart(const QString& text, const QFont& font, double available, qsizetype distinct);
// For each of `names`, the first character that no other name shares at that place from the
// start (the length of the longest start it shares with another).
std::vector<qsizetype> distinctStarts(const std::vector<QString>& names);

} // namespace vuzavo::paint
