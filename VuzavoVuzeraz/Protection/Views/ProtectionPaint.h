#pragma once

#include "DaziruPrivacy/Models.h"
#include "VuzavoVuzeraz/Protection/ProtectionText.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace vuzavo {

class ProtectionModel;
struct ProtectionFigures;

// Drawing pieces the Protection screen's lists, panel and sheets share.
namespace ProtectionPaint {

QColor levelColour(ProtectionText::Level level);
QString levelSymbol(ProtectionText::Level level);
QString categorySymbol(daziru::privacy::PrivacyCategory category);
QString traceSymbol(daziru::privacy::TraceCategory category);

// The browser's application icon from the icon theme, stretched to the square; the globe
// placeholder when it has none.
void browserIcon(QPainter& painter, ProtectionModel& model, daziru::privacy::Browser browser, const QRectF& square);

// One line of text at the left of rect, vertically centred, shrinking to minScale before eliding.
// Returns the width it took.
double text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
            Qt::Alignment alignment = Qt::AlignLeft, double minScale = 1, Qt::TextElideMode elide = Qt::ElideRight);

// A card's glass and its one-point inner border.
void card(QPainter& painter, const QRectF& rect, const QColor& border, bool highlighted = false);

// The request for Full Disk Access at the top of a list; the whole banner opens the settings.
void accessBanner(QPainter& painter, const QRectF& rect, bool hovered);

// Byte amounts in file style, zero as a number.
QString bytes(std::int64_t count);

// A promise as the side panel and the confirmation show it: the bytes, or the entries when it
// frees no bytes; and the entries beside bytes (empty without both).
QString figure(const ProtectionFigures& figures);
QString figureDetail(const ProtectionFigures& figures);

} // namespace ProtectionPaint

} // namespace vuzavo
